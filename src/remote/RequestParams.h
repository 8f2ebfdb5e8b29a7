#pragma once
// The form values of a remote request, taken out of its path and parameter
// text. Pure: the main window's request handler applies the result.
#include <QString>

namespace remote {

// Percent escapes and "+" decoded and read in the Japanese ANSI code page;
// runs of double-byte characters are copied as they are.
QString DecodeURLText(const QString& text);

struct RequestValues {
    QString params;  // the decoded parameter text the values were cut from
    QString B3;      // the pressed button
    QString R1;      // search field, "V1" title / "V2" singer
    QString R2;      // match, "V1" prefix / "V2" partial
    QString S1;      // the chosen hit's line
};

// `params` is "" for a GET (its query is taken from `path`) or the trimmed
// body of a POST.
RequestValues ReadRequestValues(QString path, QString params);

// The request asks for something to be done (a button, or a search option
// set); without it, it only asks for the page.
bool CarriesAction(const RequestValues& values);

// The text after the first "key" up to the next "&" (or the end); "" when the
// key does not occur.
QString FieldValue(const QString& params, const QString& key);

}  // namespace remote
