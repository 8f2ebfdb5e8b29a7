/*
 * Builds option lists for libmpv, starts a core from them, and carries libmpv's callbacks over to
 * the thread of an owner object. A list is ordered: the song and loop variants append to a common
 * base, and Create() applies the entries one by one. Core::Open() then registers the wake-up
 * callback, which queues a call to the owner's event handler; that handler is expected to call
 * Drain() to empty libmpv's queue. The renderer comes second and goes first, since it is created
 * on the core's handle.
 */
#include "platform/MoviePlayerMpv.h"

#include "platform/MoviePlayerLogic.h"
#include "platform/PlayerEngine.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <clocale>

namespace platform::mpvcore {

// Callers append to this list to override it: PlayerEngine::CanPlay() adds a later "vo" of "null",
// which replaces the "libmpv" set here.
OptionList BaseOptions() {
    return {
        {QStringLiteral("config"), QStringLiteral("no")},
        {QStringLiteral("load-scripts"), QStringLiteral("no")},
        // Nor the built-in ones (statistics, console, auto profiles): with no
        // input bindings they serve nothing, and each brings a script thread
        // with an on-screen renderer whose teardown has been seen to hang the
        // core's shutdown.
        {QStringLiteral("load-stats-overlay"), QStringLiteral("no")},
        {QStringLiteral("load-osd-console"), QStringLiteral("no")},
        {QStringLiteral("load-auto-profiles"), QStringLiteral("no")},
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

OptionList SongOptions(int volumeHundredthsDb, int key) {
    OptionList options = BaseOptions();
    options.append({QStringLiteral("audio-client-name"), QStringLiteral("Velmora_player")});
    // Decoding is in software: no hardware interop to probe for.
    options.append({QStringLiteral("gpu-hwdec-interop"), QStringLiteral("no")});
    // Frames are drawn in the user-interface thread, which must not sit
    // waiting for a frame's display time.
    options.append({QStringLiteral("video-timing-offset"), QStringLiteral("0")});
    // Volume is exact only when the output keeps the samples as floats.
    options.append({QStringLiteral("audio-format"), QStringLiteral("float")});
    // Key 12 gives scale 2, so the filter reads "@key:rubberband=pitch-scale=2:formant=shifted".
    // The label "key" is the name the engine's "af-command" uses to reach the running filter.
    options.append({QStringLiteral("af"), mpvlogic::KeyFilter(mpvlogic::PitchScaleFromSemitones(key))});
    options.append({QStringLiteral("volume-max"), QStringLiteral("1000")});
    // A level of 0 becomes 100 and -6000 becomes 10.
    options.append({QStringLiteral("volume"), mpvlogic::MpvNumber(VolumePercent(volumeHundredthsDb))});
    // Added last so that the environment can replace the settings above, including "vo". The
    // parser splits at every comma, so a value cannot contain one: "a=b,c" becomes a=b and c=yes.
    options.append(mpvlogic::ParseOptionList(qEnvironmentVariable("VELMORA_MPV_OPTIONS")));
    return options;
}

OptionList LoopOptions(bool paused) {
    OptionList options = BaseOptions();
    options.append({QStringLiteral("audio"), QStringLiteral("no")});
    options.append({QStringLiteral("ao"), QStringLiteral("null")});
    options.append({QStringLiteral("loop-file"), QStringLiteral("inf")});
    options.append({QStringLiteral("pause"), paused ? QStringLiteral("yes") : QStringLiteral("no")});
    // Frames are drawn in the user-interface thread, which must not wait.
    options.append({QStringLiteral("video-timing-offset"), QStringLiteral("0")});
    return options;
}

// Searches from the back because a later duplicate overrides an earlier one when the list is
// applied. Init() relies on this to learn which "vo" is in force.
QString OptionValue(const OptionList& options, const QString& key) {
    for (auto it = options.crbegin(); it != options.crend(); ++it)
        if (it->first == key)
            return it->second;
    return QString();
}

// The cap matches the "volume-max" of SongOptions(): 6000 gives exactly 1000, and higher levels
// stay there.
double VolumePercent(int hundredthsDb) {
    return std::min(1000.0, mpvlogic::VolumePercentFromHundredthsDb(hundredthsDb));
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
    // Options go in before mpv_initialize() because some of them count only at start-up. A refused
    // one is logged and skipped; the core still starts.
    for (const auto& [key, value] : options) {
        const int rc = mpv_set_option_string(h, key.toUtf8().constData(), value.toUtf8().constData());
        if (rc < 0)
            qCWarning(lcMpv) << "option" << key << "=" << value << "refused:" << mpv_error_string(rc);
    }
    mpv_request_log_messages(h, logLevel);
    const int rc = mpv_initialize(h);
    if (rc < 0) {
        qCWarning(lcMpv) << "libmpv could not be initialised:" << mpv_error_string(rc);
        // A handle that failed to initialise still has to be destroyed.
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
    // The two-argument arg() fills both places in one pass, so a "%1" inside the message text is
    // left as it is.
    qCWarning(lcMpv).noquote() << QStringLiteral("[%1] %2").arg(QString::fromUtf8(message->prefix), text);
}

Core::Core(QObject* owner, std::function<void()> onEvents, std::function<void()> onFrame)
    : m_owner(owner), m_onEvents(std::move(onEvents)), m_onFrame(std::move(onFrame)) {}

Core::~Core() {
    Close();
}

// Closes the previous core first, so reopening also drops its renderer. On failure the object
// stays closed.
bool Core::Open(const OptionList& options, const char* logLevel) {
    Close();
    m_mpv = Create(options, logLevel);
    if (!m_mpv)
        return false;
    mpv_set_wakeup_callback(m_mpv, &Core::OnWakeup, this);
    return true;
}

int Core::OpenRenderer(mpv_render_param* params) {
    if (!m_mpv)
        return MPV_ERROR_UNINITIALIZED;
    // An existing renderer counts as success and the new parameters are ignored; call
    // CloseRenderer() first to change them.
    if (m_render)
        return 0;
    const int rc = mpv_render_context_create(&m_render, m_mpv, params);
    if (rc < 0) {
        m_render = nullptr;
        return rc;
    }
    mpv_render_context_set_update_callback(m_render, &Core::OnRenderUpdate, this);
    return rc;
}

void Core::CloseRenderer() {
    if (!m_render)
        return;
    // Clearing the callback first keeps libmpv from calling into this object while the renderer is
    // being freed.
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(m_render);
    m_render = nullptr;
}

void Core::Close() {
    // libmpv requires the render context to be freed before its core is destroyed.
    CloseRenderer();
    if (m_mpv) {
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
    }
}

void Core::Drain(const std::function<void(const mpv_event*)>& handle) {
    // The handle is tested again on each round, so the loop ends if `handle` closes the core. The
    // zero timeout below makes the wait return at once when the queue is empty.
    while (m_mpv) {
        const mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handle(event);
    }
}

void Core::Post(std::atomic<bool>& posted, const std::function<void()>& call) {
    if (posted.exchange(true))
        return;
    // The lambda holds references to members of this Core, so the Core must still exist when the
    // call runs. A call queued before Close() can run after it, so the handlers have to accept a
    // null handle.
    QMetaObject::invokeMethod(
        m_owner,
        [&posted, &call] {
            // Lowered before the call: a wake-up that arrives while the handler runs then queues
            // another pass instead of being lost.
            posted = false;
            call();
        },
        Qt::QueuedConnection);
}

// Runs on a libmpv thread, where calling back into libmpv is not allowed, so it does no more than
// post.
void Core::OnWakeup(void* ctx) {
    auto* self = static_cast<Core*>(ctx);
    self->Post(self->m_eventsPosted, self->m_onEvents);
}

void Core::OnRenderUpdate(void* ctx) {
    auto* self = static_cast<Core*>(ctx);
    self->Post(self->m_framePosted, self->m_onFrame);
}

}  // namespace platform::mpvcore
