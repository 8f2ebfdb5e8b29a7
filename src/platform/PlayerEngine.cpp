#include "platform/PlayerEngine.h"

#include "platform/MoviePlayerLogic.h"
#include "platform/MoviePlayerMpv.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTimer>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

Q_LOGGING_CATEGORY(lcMpv, "velmora.mpv", QtWarningMsg)

namespace platform {

namespace {

// Reply numbers of asynchronous requests. The user-interface thread is also
// the render thread, so it never makes a blocking libmpv call while a file
// plays: the core may be waiting for a frame to be taken.
constexpr uint64_t kTimePosReply = 1;
constexpr uint64_t kLoadReplyBase = 1u << 20;  // + the Play() generation

// The progress value while a file is opening, and the offset that keeps
// position 0 from reading as "not playing".
constexpr double kProgressEpsilon = 1e-6;

}  // namespace

struct PlayerEngine::Impl {
    PlayerEngine* q;
    const Use use;
    mpvcore::Core core;
    bool draining = false;
    // The video output draws only through a renderer of ours (vo=libmpv).
    bool videoNeedsRenderer = true;

    int volume = 0;     // exactly as last written
    int key = 0;        // semitones
    int filterKey = 0;  // the key the "af" option builds each file's filter with
    bool paused = false;
    QString fileName;

    // Play() and Stop() bump this; replies and queued signals of an older
    // generation are dropped.
    quint64 generation = 0;
    bool active = false;        // from Play() until the file ends or is stopped
    int64_t entry = -1;         // libmpv's playlist entry of the active file, once known
    int64_t startedEntry = -1;  // the entry libmpv is loading or playing
    bool loaded = false;        // FILE_LOADED seen for `entry`
    bool filePlayed = false;    // the file of the last Play() was loaded (kept past its end or stop)
    bool statusSent = false;
    bool videoHeld = false;     // the active file plays without its picture (no renderer yet)
    double timePos = 0.0;

    Impl(PlayerEngine* engine, Use use)
        : q(engine), use(use), core(engine, [this] { drain(); }, [this] { onFrame(); }) {}

    mpv_handle* mpv() const { return core.mpv(); }
    mpv_render_context* render() const { return core.render(); }

    void drain();
    void handle(const mpv_event* event);
    void onFrame();
    bool openRenderer(mpv_render_param* params, const char* what);
    bool renderFrame(mpv_render_param* params);
    void reviveVideo();
    void applyVolume();
    void applyKey();
    void buildFilterWithKey();
    void clearFileState();
    void finish(bool raiseEnd);
    void post(void (*raise)(PlayerEngine*));
    void commandAsync(std::initializer_list<QByteArray> args, uint64_t reply = 0);

    static void raisePlayEnd(PlayerEngine* engine) { emit engine->PlayEnd(); }
    static void raiseStatus(PlayerEngine* engine) { emit engine->Status(1, 0, QStringLiteral("Playing")); }
};

// ---------------------------------------------------------------- events

void PlayerEngine::Impl::commandAsync(std::initializer_list<QByteArray> args, uint64_t reply) {
    if (!mpv())
        return;
    std::vector<const char*> argv;
    for (const QByteArray& a : args)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    const int rc = mpv_command_async(mpv(), reply, argv.data());
    if (rc < 0)
        qCWarning(lcMpv) << "command" << args.begin()->constData() << "refused:" << mpv_error_string(rc);
}

void PlayerEngine::Impl::drain() {
    if (!mpv() || draining)
        return;
    draining = true;
    // Nothing here calls out of the engine: its own events are raised later.
    core.Drain([this](const mpv_event* event) { handle(event); });
    draining = false;
}

void PlayerEngine::Impl::handle(const mpv_event* event) {
    switch (event->event_id) {
    case MPV_EVENT_COMMAND_REPLY:
        if (event->reply_userdata == kLoadReplyBase + generation && active) {
            const auto* result = static_cast<const mpv_event_command*>(event->data);
            if (event->error < 0) {
                qCWarning(lcMpv) << "cannot play" << fileName << ":" << mpv_error_string(event->error);
                finish(true);
            } else if (result && result->result.format == MPV_FORMAT_NODE_MAP) {
                const mpv_node_list* map = result->result.u.list;
                for (int i = 0; i < map->num; ++i) {
                    if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 &&
                        map->values[i].format == MPV_FORMAT_INT64)
                        entry = map->values[i].u.int64;
                }
            }
        }
        break;
    case MPV_EVENT_START_FILE:
        if (event->data)
            startedEntry = static_cast<const mpv_event_start_file*>(event->data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        if (active && entry >= 0 && startedEntry == entry) {
            loaded = true;
            filePlayed = true;
            // The filter was built with the "af" option's key; a change made
            // during the last file is sent now.
            applyKey();
            // The renderer may have come up while the file was opening.
            reviveVideo();
        }
        break;
    case MPV_EVENT_AUDIO_RECONFIG:
        // A format change rebuilds the filter with the option's key.
        if (loaded)
            applyKey();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        if (loaded && !statusSent) {
            statusSent = true;
            post(&Impl::raiseStatus);
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event->data);
        if (end && active && entry >= 0 && end->playlist_entry_id == entry) {
            // The end of the data (a growing file that stalled ends the same
            // way) and a file that could not be played both end the song; a
            // stop or a replacement by the next Play() is the caller's doing.
            finish(end->reason == MPV_END_FILE_REASON_EOF || end->reason == MPV_END_FILE_REASON_ERROR);
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* prop = static_cast<const mpv_event_property*>(event->data);
        if (event->reply_userdata == kTimePosReply && prop && prop->format == MPV_FORMAT_DOUBLE && prop->data)
            timePos = *static_cast<const double*>(prop->data);
        break;
    }
    case MPV_EVENT_LOG_MESSAGE:
        mpvcore::LogMessage(static_cast<const mpv_event_log_message*>(event->data));
        break;
    default:
        break;
    }
}

void PlayerEngine::Impl::clearFileState() {
    active = false;
    entry = -1;
    loaded = false;
    statusSent = false;
    videoHeld = false;
    timePos = 0.0;
}

void PlayerEngine::Impl::finish(bool raiseEnd) {
    clearFileState();
    if (raiseEnd)
        post(&Impl::raisePlayEnd);
}

void PlayerEngine::Impl::post(void (*raise)(PlayerEngine*)) {
    // Raised from a fresh event-loop pass, after the drain has returned, so a
    // handler may wait with nested event processing and start the next file.
    PlayerEngine* engine = q;
    const quint64 gen = generation;
    QTimer::singleShot(0, q, [engine, raise, gen] {
        if (engine->d && engine->d->generation == gen)
            raise(engine);
    });
}

void PlayerEngine::Impl::applyVolume() {
    if (!mpv())
        return;
    double percent = mpvcore::VolumePercent(volume);
    mpv_set_property_async(mpv(), 0, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void PlayerEngine::Impl::applyKey() {
    if (!mpv() || use != Use::Song)
        return;
    if (loaded) {
        // The running filter takes the new key at once, tempo kept.
        const double scale = mpvlogic::PitchScaleFromSemitones(key);
        commandAsync({"af-command", "key", "set-pitch", mpvlogic::MpvNumber(scale).toUtf8()});
    } else {
        // No filter runs (a filter command would fail): the next file's
        // filter is built with this key.
        buildFilterWithKey();
    }
}

void PlayerEngine::Impl::buildFilterWithKey() {
    if (!mpv() || use != Use::Song || filterKey == key)
        return;
    const QByteArray filter = mpvlogic::KeyFilter(mpvlogic::PitchScaleFromSemitones(key)).toUtf8();
    const char* text = filter.constData();
    mpv_set_property_async(mpv(), 0, "af", MPV_FORMAT_STRING, &text);
    filterKey = key;
}

// ---------------------------------------------------------------- video

bool PlayerEngine::Impl::openRenderer(mpv_render_param* params, const char* what) {
    if (!mpv())
        return false;
    if (render())
        return true;
    const int rc = core.OpenRenderer(params);
    if (rc < 0) {
        // Sound and events go on without a picture.
        qCWarning(lcMpv) << "no video: the" << what << "renderer could not start:" << mpv_error_string(rc);
        return false;
    }
    reviveVideo();
    return true;
}

void PlayerEngine::Impl::reviveVideo() {
    // A file started before the renderer existed plays without its picture;
    // select its (first) video track now that there is somewhere to draw.
    if (!mpv() || !render() || !loaded || !videoHeld)
        return;
    videoHeld = false;
    int64_t first = 1;
    mpv_set_property_async(mpv(), 0, "vid", MPV_FORMAT_INT64, &first);
}

void PlayerEngine::Impl::onFrame() {
    if (render() && (mpv_render_context_update(render()) & MPV_RENDER_UPDATE_FRAME))
        emit q->FrameReady();
}

bool PlayerEngine::Impl::renderFrame(mpv_render_param* params) {
    return render() && mpv_render_context_render(render(), params) >= 0;
}

bool PlayerEngine::OpenGlRenderer(GlProcLookup lookup) {
    mpv_opengl_init_params glInit{lookup, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return d->openRenderer(params, "OpenGL");
}

bool PlayerEngine::OpenSoftwareRenderer() {
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return d->openRenderer(params, "software");
}

void PlayerEngine::CloseRenderer() {
    if (!d->render())
        return;
    d->core.CloseRenderer();
    // libmpv drops the picture with its renderer; the next renderer takes it up again.
    d->videoHeld = d->active && d->videoNeedsRenderer;
}

bool PlayerEngine::HasRenderer() const {
    return d->render() != nullptr;
}

bool PlayerEngine::RenderGl(int framebuffer, int widthPx, int heightPx) {
    mpv_opengl_fbo fbo{framebuffer, widthPx, heightPx, 0};
    int flip = 1;
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return d->renderFrame(params);
}

bool PlayerEngine::RenderSoftware(void* pixels, int widthPx, int heightPx, std::size_t stride) {
    int size[2] = {widthPx, heightPx};
    char format[] = "bgr0";
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return d->renderFrame(params);
}

void PlayerEngine::SkipFrame() {
    int skip = 1;
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // Once frames are reported shown, libmpv waits for every frame to be;
    // a frame nobody draws is shown at once, or playback would stall up to
    // libmpv's time-out on each (a song would start 0.2 s late).
    if (d->renderFrame(params))
        ReportSwap();
}

void PlayerEngine::ReportSwap() {
    if (d->render())
        mpv_render_context_report_swap(d->render());
}

// ---------------------------------------------------------------- the engine

PlayerEngine::PlayerEngine(Use use, QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this, use)) {}

PlayerEngine::~PlayerEngine() {
    Shutdown();
    d.reset();
}

bool PlayerEngine::Init() {
    if (d->mpv())
        return true;
    const mpvcore::OptionList options =
        d->use == Use::Song ? mpvcore::SongOptions(d->volume, d->key) : mpvcore::LoopOptions(d->paused);
    d->filterKey = d->key;
    d->videoNeedsRenderer = mpvcore::OptionValue(options, QStringLiteral("vo")) == QLatin1String("libmpv");
    if (!d->core.Open(options, "error"))
        return false;
    if (d->use == Use::Song)
        mpv_observe_property(d->mpv(), kTimePosReply, "time-pos", MPV_FORMAT_DOUBLE);
    return true;
}

void PlayerEngine::Shutdown() {
    ++d->generation;
    d->clearFileState();
    d->core.Close();
}

void PlayerEngine::setVolume(int hundredthsDb) {
    d->volume = hundredthsDb;
    d->applyVolume();
}

int PlayerEngine::Volume() const {
    return d->volume;
}

void PlayerEngine::setFileName(const QString& path) {
    d->fileName = path;
}

QString PlayerEngine::FileName() const {
    return d->fileName;
}

void PlayerEngine::SetKey(int semitones) {
    d->key = mpvlogic::ClampKey(semitones);
    d->applyKey();
}

void PlayerEngine::SetPaused(bool paused) {
    d->paused = paused;
    if (!d->mpv())
        return;
    int flag = paused ? 1 : 0;
    mpv_set_property_async(d->mpv(), 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void PlayerEngine::Play() {
    ++d->generation;
    d->clearFileState();
    d->filePlayed = false;
    d->active = true;
    // A song may still be growing; the looped clip is whole, and is read
    // again at every round.
    const QByteArray address = (d->use == Use::Song ? mpvlogic::PlayableAddress(d->fileName)
                                : d->fileName.isEmpty() ? QString()
                                                        : QFileInfo(d->fileName).absoluteFilePath())
                                   .toUtf8();
    if (!d->mpv() || address.isEmpty()) {
        qCWarning(lcMpv) << "nothing to play:" << d->fileName;
        d->finish(true);
        return;
    }
    // Without a renderer (the widget has never been shown, or OpenGL is not
    // usable) libmpv's video output cannot start and would fail the whole
    // file: play the sound alone, and pick the picture up once there is a
    // renderer.
    d->videoHeld = d->videoNeedsRenderer && !d->render();
    // A key changed while the last file played went to its running filter
    // alone: this file's filter starts with it (requests run in order).
    d->buildFilterWithKey();
    d->commandAsync({"loadfile", address, "replace", d->videoHeld ? "vid=no" : ""},
                    kLoadReplyBase + d->generation);
}

void PlayerEngine::Stop() {
    ++d->generation;
    const bool wasActive = d->active;
    d->clearFileState();
    if (wasActive)
        d->commandAsync({"stop"});
}

bool PlayerEngine::FilePlayed() const {
    return d->filePlayed;
}

bool PlayerEngine::CanPlay(const QString& path, int timeoutMs) {
    mpvcore::OptionList options = mpvcore::BaseOptions();
    options.append({QStringLiteral("vo"), QStringLiteral("null")});
    options.append({QStringLiteral("ao"), QStringLiteral("null")});
    mpv_handle* h = mpvcore::Create(options, "no");
    if (!h)
        return true;  // nothing to ask: the player itself will tell
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    const char* load[] = {"loadfile", file.constData(), nullptr};
    bool playable = mpv_command(h, load) >= 0;
    QDeadlineTimer deadline(timeoutMs);
    while (playable) {
        const mpv_event* event = mpv_wait_event(h, std::max<qint64>(0, deadline.remainingTime()) / 1000.0);
        if (event->event_id == MPV_EVENT_FILE_LOADED)
            break;
        // The core idles between files (a core that did not could shut down
        // before the file is even asked for): only the file's own end says no.
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN)
            playable = false;
        else if (event->event_id == MPV_EVENT_NONE && deadline.hasExpired())
            break;
    }
    mpv_terminate_destroy(h);
    return playable;
}

double PlayerEngine::PlayProgress() const {
    if (!d || !d->active)
        return 0.0;
    return (d->loaded ? std::max(0.0, d->timePos) : 0.0) + kProgressEpsilon;
}

}  // namespace platform
