#pragma once
// The result list's full-width form of a text, as the result page reader
// writes it straight into the lines it builds (TABs left out).
#include <QString>
#include <QStringView>

QString Wide(QStringView text);
