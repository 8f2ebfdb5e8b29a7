/*
 * Lets the converter write into a preallocated string, then trims it to the length written.
 */
#include "support/Wide.h"

#include "search/WideText.h"

QString Wide(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    out.truncate(widetext::WriteWideWithoutTabs(text, reinterpret_cast<char16_t*>(out.data())));
    return out;
}
