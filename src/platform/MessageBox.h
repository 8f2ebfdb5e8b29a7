#pragma once
// Modal message boxes titled "Velmora_player". Lines may be joined with CR LF.
#include <QString>

class QWidget;

namespace platform {
void MsgInformation(const QString& text, QWidget* owner = nullptr);
void MsgExclamation(const QString& text, QWidget* owner = nullptr);
// Yes/No with the exclamation icon; true for Yes.
bool MsgYesNo(const QString& text, QWidget* owner = nullptr);
}  // namespace platform
