/*
 * Derives the zone's offsets, names and daylight switches for one year by sampling localtime_r.
 * Both constructors run Refresh, which fills one record plus a state, and the bias, name and
 * offset getters read that reading until Refresh or CurrentRange replaces it. TimeLocal asks the C
 * library again, and TimeUtc adds the stored bias to that answer. A moment passed to the
 * constructor takes the place of the system clock throughout.
 */
#include "remote/cTimeZone.h"

#include <cerrno>
#include <ctime>
#include <vector>

namespace {

struct Sample {
    qint64 at = 0;
    long gmtoff = 0;  // seconds east of UTC
    bool dst = false;
    QString zone;
};

// Leaves `out` untouched when the C library cannot convert the moment, so a caller has to check
// the result or start from a default Sample.
bool SampleAt(qint64 at, Sample* out) {
    const time_t t = static_cast<time_t>(at);
    tm parts{};
    if (!localtime_r(&t, &parts)) return false;
    out->at = at;
    out->gmtoff = parts.tm_gmtoff;
    out->dst = parts.tm_isdst > 0;
    out->zone = QString::fromLocal8Bit(parts.tm_zone ? parts.tm_zone : "");
    return true;
}

// Wall-clock time of a moment at a given offset, as a rule with its year.
SystemTime WallClock(qint64 at, long gmtoff) {
    // Adding the offset first makes gmtime_r yield local fields: 07:00 UTC at -18000 seconds comes
    // out as 02:00.
    const time_t t = static_cast<time_t>(at + gmtoff);
    tm parts{};
    gmtime_r(&t, &parts);
    SystemTime st;
    st.wYear = parts.tm_year + 1900;
    st.wMonth = parts.tm_mon + 1;
    st.wDayOfWeek = parts.tm_wday;
    st.wDay = parts.tm_mday;
    st.wHour = parts.tm_hour;
    st.wMinute = parts.tm_min;
    st.wSecond = parts.tm_sec;
    return st;
}

// A name of 32 or more units fills the array with no terminating NUL; shorter names are padded
// with NULs. NameText copes with both by reading all 32 units and cutting at the first NUL.
void CopyName(const QString& name, std::array<char16_t, 32>* out) {
    out->fill(0);
    for (qsizetype i = 0; i < name.size() && i < 32; ++i) (*out)[static_cast<size_t>(i)] = name[i].unicode();
}

QString NameText(const std::array<char16_t, 32>& name) {
    return timezonedetail::TrimNull(QString::fromUtf16(name.data(), 32));
}

// The first moment after `before` (exclusive) up to `after` whose daylight
// flag equals the one at `after`.
qint64 FindSwitch(qint64 before, qint64 after) {
    Sample end;
    SampleAt(after, &end);
    // Bisection: `after` always matches the end sample and `before` does not, which the caller
    // ensures by passing neighbours with different daylight flags. A six-hour gap of 21600 seconds
    // needs at most 15 halvings.
    while (after - before > 1) {
        const qint64 mid = before + (after - before) / 2;
        Sample s;
        SampleAt(mid, &s);
        if (s.dst == end.dst && s.gmtoff == end.gmtoff)
            after = mid;
        else
            before = mid;
    }
    return after;
}

}  // namespace

namespace timezonedetail {

QDateTime SystemTimeToDate(const SystemTime& rule, int currentYear) {
    const QTime time(rule.wHour, rule.wMinute, rule.wSecond);
    // Refresh stores switches with their year set, so those take this path and `currentYear` plays
    // no part.
    if (rule.wYear != 0) return QDateTime(QDate(rule.wYear, rule.wMonth, rule.wDay), time, Qt::UTC);
    // An empty record has month 0, which makes this date invalid and yields the zero date; that is
    // the result when the year has no such switch.
    const QDate first(currentYear, rule.wMonth, 1);
    if (!first.isValid()) return cTimeZone::ZeroDate();
    // QDate counts Monday 1 .. Sunday 7; the rule counts Sunday 0 .. Saturday 6.
    const auto weekday = [](const QDate& d) { return d.dayOfWeek() % 7; };
    QDate found;
    // Searching backwards from the month's end finds the last such weekday whether the month holds
    // four or five: the last Sunday of March 2024 is the 31st.
    if (rule.wDay == 5) {
        for (QDate d = first.addMonths(1).addDays(-1); d >= first; d = d.addDays(-1))
            if (weekday(d) == rule.wDayOfWeek) {
                found = d;
                break;
            }
    } else {
        // Counts matching weekdays from the 1st: the second Sunday of March 2024 is the 10th,
        // after the 3rd.
        int seen = 0;
        for (QDate d = first; d.month() == first.month(); d = d.addDays(1))
            if (weekday(d) == rule.wDayOfWeek && ++seen == rule.wDay) {
                found = d;
                break;
            }
    }
    if (!found.isValid()) return cTimeZone::ZeroDate();
    return QDateTime(found, time, Qt::UTC);
}

QString TrimNull(const QString& text) {
    // With a NUL present, spaces before it are kept; only text without one is trimmed.
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) return text.left(nul);
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' ')) ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' ')) --end;
    return text.mid(begin, end - begin);
}

}  // namespace timezonedetail

cTimeZone::cTimeZone() {
    Refresh();
}

cTimeZone::cTimeZone(qint64 utcSeconds) : m_FixedNow(utcSeconds) {
    Refresh();
}

qint64 cTimeZone::Now() const {
    return m_FixedNow ? *m_FixedNow : static_cast<qint64>(time(nullptr));
}

QDateTime cTimeZone::ZeroDate() {
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}

void cTimeZone::Refresh() {
    // Cleared first, so a failed reading leaves state -1 and no values from an earlier one.
    m_Info = TimeZoneInformation{};
    m_State = -1;
    m_Error = 0;
    tzset();

    const qint64 now = Now();
    Sample current;
    // errno is reset so that an older error is not reported as the cause; EINVAL stands in when
    // the call sets none.
    errno = 0;
    if (!SampleAt(now, &current)) {
        m_Error = errno ? errno : EINVAL;
        return;
    }

    // The switches of this year: sample every six hours from a little before
    // the local new year to a little after the next, then narrow each change
    // down to the second.
    const tm yearStart = [&] {
        // The year is taken from local time: 20:00 UTC on 31 December at +09:00 already belongs to
        // the next year.
        const time_t t = static_cast<time_t>(now + current.gmtoff);
        tm parts{};
        gmtime_r(&t, &parts);
        return parts;
    }();
    const int year = yearStart.tm_year + 1900;
    // Two days of margin on both sides cover the zone's distance from UTC, since these bounds are
    // UTC midnights.
    const qint64 from = QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch() - 2 * 86400;
    const qint64 to = QDateTime(QDate(year + 1, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + 2 * 86400;
    std::vector<Sample> samples;
    for (qint64 at = from; at <= to; at += 6 * 3600) {
        Sample s;
        if (SampleAt(at, &s)) samples.push_back(s);
    }

    // The standard and daylight offsets nearest to now, and their names.
    const Sample* nearestStandard = nullptr;
    // Both pointers refer into `samples`, which must not grow from here on.
    const Sample* nearestDaylight = nullptr;
    const auto distance = [now](const Sample& s) { return s.at > now ? s.at - now : now - s.at; };
    for (const Sample& s : samples) {
        const Sample*& slot = s.dst ? nearestDaylight : nearestStandard;
        if (!slot || distance(s) < distance(*slot)) slot = &s;
    }
    // The offset in force now wins over a sampled one; the other kind comes from the sample
    // closest to now.
    const long standardOffset = current.dst ? (nearestStandard ? nearestStandard->gmtoff : current.gmtoff) : current.gmtoff;
    const QString standardName =
        current.dst ? (nearestStandard ? nearestStandard->zone : QString::fromLocal8Bit(tzname[0])) : current.zone;

    // Bias has the opposite sign of gmtoff and is in minutes: 32400 seconds east becomes -540.
    m_Info.Bias = static_cast<qint32>(-standardOffset / 60);
    m_Info.StandardBias = 0;
    CopyName(standardName, &m_Info.StandardName);

    if (!nearestDaylight) {
        // No daylight time this year.
        CopyName(QString::fromLocal8Bit(tzname[1]), &m_Info.DaylightName);
        m_State = 0;
        return;
    }
    const long daylightOffset = current.dst ? current.gmtoff : nearestDaylight->gmtoff;
    // Relative to Bias: with -18000 standard and -14400 daylight this is -60, so 300 - 60 gives
    // the 240 minutes in force in summer.
    m_Info.DaylightBias = static_cast<qint32>(-(daylightOffset - standardOffset) / 60);
    CopyName(current.dst ? current.zone : nearestDaylight->zone, &m_Info.DaylightName);

    // Each switch of the year, written as the wall clock that was in force
    // just before it (as the operating system's rules state them).
    for (size_t i = 1; i < samples.size(); ++i) {
        const Sample& a = samples[i - 1];
        const Sample& b = samples[i];
        // Only a change of the daylight flag counts as a switch; a shift of the offset alone is
        // passed over.
        if (a.dst == b.dst) continue;
        const qint64 at = FindSwitch(a.at, b.at);
        const SystemTime wall = WallClock(at, a.gmtoff);
        // Drops switches found in the margin days of the neighbouring years.
        if (wall.wYear != year) continue;
        // Works in either order, so a year that begins in daylight time is handled too. If a year
        // has several switches of one kind, the last is kept.
        if (b.dst)
            m_Info.DaylightDate = wall;
        else
            m_Info.StandardDate = wall;
    }
    m_State = current.dst ? 2 : 1;
}

qint32 cTimeZone::Bias() const {
    switch (m_State) {
    case 0: return m_Info.Bias;
    case 1: return m_Info.Bias + m_Info.StandardBias;
    case 2: return m_Info.Bias + m_Info.DaylightBias;
    default: return 0;
    }
}

qint32 cTimeZone::BiasDaylight() const {
    return m_State == -1 ? 0 : m_Info.DaylightBias;
}

qint32 cTimeZone::BiasStandard() const {
    return m_State == -1 ? 0 : m_Info.StandardBias;
}

qint32 cTimeZone::BiasUtc() const {
    return m_State == -1 ? 0 : m_Info.Bias;
}

int cTimeZone::CurrentRange() {
    Refresh();
    return m_State;
}

QString cTimeZone::CurrentRangeName() const {
    switch (m_State) {
    case 0: return QStringLiteral("The system cannot determine the current time zone.");
    case 1: return QStringLiteral("Standard Time");
    case 2: return QStringLiteral("Daylight Savings Time");
    default: return QStringLiteral("System Error (") + QString::number(m_Error) + QStringLiteral(").");
    }
}

QDateTime cTimeZone::DateDaylight() const {
    if (m_State == -1) return ZeroDate();
    // The year comes from TimeLocal, so it follows the fixed moment when one is set.
    return timezonedetail::SystemTimeToDate(m_Info.DaylightDate, TimeLocal().date().year());
}

QDateTime cTimeZone::DateStandard() const {
    if (m_State == -1) return ZeroDate();
    return timezonedetail::SystemTimeToDate(m_Info.StandardDate, TimeLocal().date().year());
}

QDateTime cTimeZone::TimeLocal() const {
    const time_t t = static_cast<time_t>(Now());
    tm parts{};
    // A leap second can give 60, which QTime rejects as invalid; it is held at 59 below.
    if (!localtime_r(&t, &parts)) return ZeroDate();
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, std::min(parts.tm_sec, 59)), Qt::UTC);
}

QDateTime cTimeZone::TimeUtc() const {
    if (m_State == -1) return ZeroDate();
    return TimeLocal().addSecs(static_cast<qint64>(Bias()) * 60);
}

QString cTimeZone::NameDaylight() const {
    return m_State == -1 ? QString() : NameText(m_Info.DaylightName);
}

QString cTimeZone::NameStandard() const {
    return m_State == -1 ? QString() : NameText(m_Info.StandardName);
}

QString cTimeZone::Offset() const {
    if (m_State == -1) return {};
    const qint32 bias = Bias();
    const qint32 magnitude = bias < 0 ? -bias : bias;
    // The sign is the reverse of the bias: -540 prints as +0900, 300 as -0500 and 0 as +0000.
    return (bias > 0 ? QStringLiteral("-") : QStringLiteral("+")) +
           QStringLiteral("%1%2").arg(magnitude / 60, 2, 10, QLatin1Char('0')).arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}
