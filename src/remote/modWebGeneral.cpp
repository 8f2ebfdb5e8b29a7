/*
 * Builds the HTTP date by taking a new time-zone reading for each call and formatting its UTC
 * value with fixed English names.
 */
#include "remote/modWebGeneral.h"

#include "remote/cTimeZone.h"

namespace modWebGeneral {

QString FormatHttpDate(const QDateTime& utc) {
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // An invalid date has weekday and month 0, which would index before the tables; the zero date
    // prints as Sat, 30 Dec 1899 instead.
    const QDateTime when = utc.isValid() ? utc : cTimeZone::ZeroDate();
    const QDate date = when.date();
    const QTime time = when.time();
    return QString::asprintf("%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[date.dayOfWeek() - 1], date.day(),
                             kMonths[date.month() - 1], date.year(), time.hour(), time.minute(), time.second());
}

QString HttpDate() {
    // A fresh reading every time, so a switch of daylight time is followed at once.
    const cTimeZone zone;
    return FormatHttpDate(zone.TimeUtc());
}

}  // namespace modWebGeneral
