#pragma once
// The time-zone record the remote server's Date header is computed from,
// filled from the C library's zone data (the TZ variable or /etc/localtime).
//
// Date values are wall-clock values without a zone of their own; they travel
// in a QDateTime whose time spec is Qt::UTC only so that nothing shifts them.
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

struct SystemTime {
    int wYear = 0;       // 0: a rule "the wDay-th wDayOfWeek of wMonth" of any year
    int wMonth = 0;
    int wDayOfWeek = 0;  // 0 = Sunday
    int wDay = 0;        // in a rule: 1..4, 5 = the last
    int wHour = 0;
    int wMinute = 0;
    int wSecond = 0;
    int wMilliseconds = 0;
};

struct TimeZoneInformation {
    qint32 Bias = 0;                    // minutes; UTC = local time + bias
    std::array<char16_t, 32> StandardName{};
    SystemTime StandardDate;            // switch back to standard time
    qint32 StandardBias = 0;
    std::array<char16_t, 32> DaylightName{};
    SystemTime DaylightDate;            // switch to daylight time
    qint32 DaylightBias = 0;
};

class cTimeZone {
public:
    // Reads the zone as it is now.
    cTimeZone();
    // Reads the zone as it is at `utcSeconds` (seconds since 1970), and answers
    // TimeLocal and TimeUtc for that moment: lets a check stand on any date.
    explicit cTimeZone(qint64 utcSeconds);

    qint32 Bias() const;          // the bias now in force
    qint32 BiasDaylight() const;
    qint32 BiasStandard() const;
    qint32 BiasUtc() const;
    int CurrentRange();           // reads the zone again, gives the state
    QString CurrentRangeName() const;
    QDateTime DateDaylight() const;  // this year's switch to daylight time
    QDateTime DateStandard() const;  // this year's switch to standard time
    QDateTime TimeLocal() const;
    QDateTime TimeUtc() const;
    QString NameDaylight() const;
    QString Offset() const;       // "+0900", "-0500"
    QString NameStandard() const;
    void Refresh();

    // The state: 0 no daylight-saving rules, 1 standard time, 2 daylight time,
    // -1 the zone could not be read.
    int State() const { return m_State; }

    // The zero date, 30 December 1899 00:00:00.
    static QDateTime ZeroDate();

private:
    qint64 Now() const;

    TimeZoneInformation m_Info;
    int m_State = -1;
    int m_Error = 0;
    std::optional<qint64> m_FixedNow;
};

namespace timezonedetail {
// A transition rule as a date: an absolute date when wYear is set, else the
// n-th (5: last) given weekday of the month in `currentYear`; plus the time.
QDateTime SystemTimeToDate(const SystemTime& rule, int currentYear);
// Text before the first NUL; without a NUL, the whole text without surrounding spaces.
QString TrimNull(const QString& text);
}  // namespace timezonedetail
