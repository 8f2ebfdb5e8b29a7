#include "platform/MoviePlayerMpv.h"

#include <clocale>

Q_LOGGING_CATEGORY(lcMpv, "velmora.mpv", QtWarningMsg)

namespace platform::mpvcore {

OptionList BaseOptions() {
    return {
        {QStringLiteral("config"), QStringLiteral("no")},
        {QStringLiteral("load-scripts"), QStringLiteral("no")},
        {QStringLiteral("ytdl"), QStringLiteral("no")},
        {QStringLiteral("terminal"), QStringLiteral("no")},
        {QStringLiteral("resume-playback"), QStringLiteral("no")},
        {QStringLiteral("osd-level"), QStringLiteral("0")},
        {QStringLiteral("osd-bar"), QStringLiteral("no")},
        {QStringLiteral("input-default-bindings"), QStringLiteral("no")},
        {QStringLiteral("input-vo-keyboard"), QStringLiteral("no")},
        {QStringLiteral("input-cursor"), QStringLiteral("no")},
        {QStringLiteral("cursor-autohide"), QStringLiteral("no")},
        {QStringLiteral("keep-open"), QStringLiteral("no")},
        {QStringLiteral("idle"), QStringLiteral("yes")},
        {QStringLiteral("vo"), QStringLiteral("libmpv")},
        {QStringLiteral("hwdec"), QStringLiteral("no")},
        {QStringLiteral("cache"), QStringLiteral("no")},
        // The download folder holds many files: look for no companions.
        {QStringLiteral("sub-auto"), QStringLiteral("no")},
        {QStringLiteral("cover-art-auto"), QStringLiteral("no")},
    };
}

mpv_handle* Create(const OptionList& options, const char* logLevel) {
    // libmpv parses numbers with the C library and refuses to run under a
    // locale with a decimal comma; QApplication sets the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* h = mpv_create();
    if (!h) {
        qCWarning(lcMpv) << "libmpv could not be created";
        return nullptr;
    }
    for (const auto& [key, value] : options) {
        const int rc = mpv_set_option_string(h, key.toUtf8().constData(), value.toUtf8().constData());
        if (rc < 0)
            qCWarning(lcMpv) << "option" << key << "=" << value << "refused:" << mpv_error_string(rc);
    }
    mpv_request_log_messages(h, logLevel);
    const int rc = mpv_initialize(h);
    if (rc < 0) {
        qCWarning(lcMpv) << "libmpv could not be initialised:" << mpv_error_string(rc);
        mpv_terminate_destroy(h);
        return nullptr;
    }
    return h;
}

void LogMessage(const mpv_event_log_message* message) {
    if (!message)
        return;
    QString text = QString::fromUtf8(message->text).trimmed();
    if (text.isEmpty())
        return;
    qCWarning(lcMpv).noquote() << QStringLiteral("[%1] %2").arg(QString::fromUtf8(message->prefix), text);
}

}  // namespace platform::mpvcore
