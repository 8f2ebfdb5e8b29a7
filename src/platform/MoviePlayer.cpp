#include "platform/MoviePlayer.h"

#include "platform/MoviePlayerLogic.h"
#include "platform/MoviePlayerMpv.h"
#include "platform/MouseCodes.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimer>
#include <QWindow>

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <algorithm>
#include <functional>
#include <vector>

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

void* GetProcAddress(void*, const char* name) {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void*>(ctx->getProcAddress(name)) : nullptr;
}

}  // namespace

struct MoviePlayer::Impl {
    MoviePlayer* q = nullptr;
    mpvcore::Core core;
    bool renderFailed = false;
    bool draining = false;
    // The render context's teardown hook; it must not outlive the player.
    QMetaObject::Connection contextGone;

    explicit Impl(MoviePlayer* player)
        : q(player), core(player, [this] { drain(); }, [this] { onFrameReady(); }) {}
    mpv_handle* mpv() const { return core.mpv(); }
    mpv_render_context* render() const { return core.render(); }

    bool afterDoubleClick = false;
    bool startupFlagOff = false;
    bool startupFlagOn = false;
    int volume = 0;     // exactly as last written
    int key = 0;        // semitones
    int filterKey = 0;  // the key the "af" option builds each file's filter with
    QString fileName;

    // Play() and Stop() bump this; replies and queued signals of an older
    // generation are dropped.
    quint64 generation = 0;
    bool active = false;        // from Play() until the file ends or is stopped
    int64_t entry = -1;         // libmpv's playlist entry of the active file, once known
    int64_t startedEntry = -1;  // the entry libmpv is loading or playing
    bool loaded = false;        // FILE_LOADED seen for `entry`
    bool statusSent = false;
    bool videoHeld = false;     // the active file plays without its picture (no renderer yet)
    double timePos = 0.0;

    void createRenderContext();
    void freeRenderContext();
    void reviveVideo();
    void drain();
    void handle(const mpv_event* event);
    void onFrameReady();
    void applyVolume();
    void applyKey();
    void clearFileState();
    void finish(bool raiseEnd);
    void post(std::function<void(MoviePlayer*)> raise, quint64 gen);
    void commandAsync(std::initializer_list<QByteArray> args, uint64_t reply = 0);

    static void raisePlayEnd(MoviePlayer* player) { emit player->PlayEnd(); }
    static void raiseStatus(MoviePlayer* player) { emit player->Status(1, 0, QStringLiteral("Playing")); }
};

// ---------------------------------------------------------------- libmpv glue

void MoviePlayer::Impl::commandAsync(std::initializer_list<QByteArray> args, uint64_t reply) {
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

void MoviePlayer::Impl::drain() {
    if (!mpv() || draining)
        return;
    draining = true;
    // Nothing here calls out of the player: its own events are raised later.
    core.Drain([this](const mpv_event* event) { handle(event); });
    draining = false;
}

void MoviePlayer::Impl::handle(const mpv_event* event) {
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
            post(&Impl::raiseStatus, generation);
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

void MoviePlayer::Impl::clearFileState() {
    active = false;
    entry = -1;
    loaded = false;
    statusSent = false;
    videoHeld = false;
    timePos = 0.0;
}

void MoviePlayer::Impl::finish(bool raiseEnd) {
    clearFileState();
    if (raiseEnd)
        post(&Impl::raisePlayEnd, generation);
}

void MoviePlayer::Impl::post(std::function<void(MoviePlayer*)> raise, quint64 gen) {
    // Raised from a fresh event-loop pass, after the drain has returned, so a
    // handler may wait with nested event processing and start the next file.
    MoviePlayer* player = q;
    QTimer::singleShot(0, q, [player, raise = std::move(raise), gen] {
        if (player->d && player->d->generation == gen)
            raise(player);
    });
}

void MoviePlayer::Impl::applyVolume() {
    if (!mpv())
        return;
    double percent = std::min(1000.0, mpvlogic::VolumePercentFromHundredthsDb(volume));
    mpv_set_property_async(mpv(), 0, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void MoviePlayer::Impl::applyKey() {
    if (!mpv())
        return;
    const double scale = mpvlogic::PitchScaleFromSemitones(key);
    if (loaded) {
        // The running filter takes the new key at once, tempo kept.
        commandAsync({"af-command", "key", "set-pitch", mpvlogic::MpvNumber(scale).toUtf8()});
    } else if (filterKey != key) {
        // No filter runs (a filter command would fail): the next file's
        // filter is built with this key.
        const QByteArray filter = mpvlogic::KeyFilter(scale).toUtf8();
        const char* text = filter.constData();
        mpv_set_property_async(mpv(), 0, "af", MPV_FORMAT_STRING, &text);
        filterKey = key;
    }
}

// ---------------------------------------------------------------- video

void MoviePlayer::Impl::createRenderContext() {
    if (!mpv() || render() || renderFailed || !q->context() || !q->context()->isValid())
        return;
    mpv_opengl_init_params glInit{&GetProcAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    const int rc = core.OpenRenderer(params);
    if (rc < 0) {
        // Sound and events go on without a picture.
        qCWarning(lcMpv) << "no video: the OpenGL renderer could not start:" << mpv_error_string(rc);
        renderFailed = true;
        return;
    }
    reviveVideo();
}

void MoviePlayer::Impl::freeRenderContext() {
    if (!render())
        return;
    // The renderer's GL objects belong to the widget's context.
    q->makeCurrent();
    core.CloseRenderer();
    q->doneCurrent();
}

void MoviePlayer::Impl::reviveVideo() {
    // A file started before the renderer existed plays without its picture;
    // select its (first) video track now that there is somewhere to draw.
    if (!mpv() || !render() || !loaded || !videoHeld)
        return;
    videoHeld = false;
    int64_t first = 1;
    mpv_set_property_async(mpv(), 0, "vid", MPV_FORMAT_INT64, &first);
}

void MoviePlayer::Impl::onFrameReady() {
    mpv_render_context* render = this->render();
    if (!render)
        return;
    if (!(mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME))
        return;
    QWindow* window = q->window() ? q->window()->windowHandle() : nullptr;
    if (q->isVisible() && window && window->isExposed()) {
        q->update();
        return;
    }
    // Nobody will paint: take the frame anyway, so the player does not wait
    // for a screen that never shows it.
    q->makeCurrent();
    int skip = 1;
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(render, params);
    q->doneCurrent();
}

// ---------------------------------------------------------------- widget

MoviePlayer::MoviePlayer(QWidget* parent) : QOpenGLWidget(parent), d(new Impl(this)) {
    setMouseTracking(true);
    connect(this, &QOpenGLWidget::frameSwapped, this, [this] {
        if (d && d->render())
            mpv_render_context_report_swap(d->render());
    });
}

MoviePlayer::~MoviePlayer() {
    // The context outlives this part of the object (QOpenGLWidget frees it).
    disconnect(d->contextGone);
    Shutdown();
    delete d;
    d = nullptr;
}

void MoviePlayer::Init() {
    if (d->mpv())
        return;
    mpvcore::OptionList options = mpvcore::BaseOptions();
    options.append({QStringLiteral("audio-client-name"), QStringLiteral("Velmora_player")});
    // Decoding is in software: no hardware interop to probe for.
    options.append({QStringLiteral("gpu-hwdec-interop"), QStringLiteral("no")});
    // Frames are drawn in the user-interface thread, which must not sit
    // waiting for a frame's display time.
    options.append({QStringLiteral("video-timing-offset"), QStringLiteral("0")});
    // Volume is exact only when the output keeps the samples as floats.
    options.append({QStringLiteral("audio-format"), QStringLiteral("float")});
    options.append({QStringLiteral("af"), mpvlogic::KeyFilter(mpvlogic::PitchScaleFromSemitones(d->key))});
    options.append({QStringLiteral("volume-max"), QStringLiteral("1000")});
    options.append({QStringLiteral("volume"),
                    mpvlogic::MpvNumber(std::min(1000.0, mpvlogic::VolumePercentFromHundredthsDb(d->volume)))});
    options.append(mpvlogic::ParseOptionList(qEnvironmentVariable("VELMORA_MPV_OPTIONS")));
    d->filterKey = d->key;
    if (!d->core.Open(options, "error"))
        return;
    mpv_observe_property(d->mpv(), kTimePosReply, "time-pos", MPV_FORMAT_DOUBLE);
    if (context()) {
        makeCurrent();
        d->createRenderContext();
        doneCurrent();
    }
}

void MoviePlayer::setStartupFlagOff(bool on) {
    d->startupFlagOff = on;
}

void MoviePlayer::setStartupFlagOn(bool on) {
    d->startupFlagOn = on;
}

void MoviePlayer::setVolume(int hundredthsDb) {
    d->volume = hundredthsDb;
    d->applyVolume();
}

int MoviePlayer::Volume() const {
    return d->volume;
}

void MoviePlayer::setFileName(const QString& path) {
    d->fileName = path;
}

QString MoviePlayer::FileName() const {
    return d->fileName;
}

void MoviePlayer::SetKey(int semitones) {
    d->key = mpvlogic::ClampKey(semitones);
    d->applyKey();
}

void MoviePlayer::Play() {
    ++d->generation;
    d->clearFileState();
    d->active = true;
    const QByteArray address = mpvlogic::PlayableAddress(d->fileName).toUtf8();
    if (!d->mpv() || address.isEmpty()) {
        qCWarning(lcMpv) << "nothing to play:" << d->fileName;
        d->finish(true);
        return;
    }
    // Without a renderer (the widget has never been shown, or OpenGL is not
    // usable) libmpv's video output cannot start and would fail the whole
    // file: play the sound alone, and pick the picture up once the widget
    // can draw.
    d->videoHeld = d->render() == nullptr;
    d->commandAsync({"loadfile", address, "replace", d->videoHeld ? "vid=no" : ""},
                    kLoadReplyBase + d->generation);
}

void MoviePlayer::Stop() {
    ++d->generation;
    const bool wasActive = d->active;
    d->clearFileState();
    if (wasActive)
        d->commandAsync({"stop"});
}

double MoviePlayer::PlayProgress() const {
    if (!d || !d->active)
        return 0.0;
    return (d->loaded ? std::max(0.0, d->timePos) : 0.0) + kProgressEpsilon;
}

void MoviePlayer::SetVideoSize(int widthPx, int heightPx) {
    // The picture always fills the widget, which the window sizes to match;
    // repaint so a new size shows at once.
    Q_UNUSED(widthPx);
    Q_UNUSED(heightPx);
    update();
}

void MoviePlayer::Shutdown() {
    if (!d)
        return;
    ++d->generation;
    d->clearFileState();
    d->freeRenderContext();
    d->core.Close();
}

void MoviePlayer::initializeGL() {
    // The context goes away when the widget moves to another window: the
    // renderer must be freed while that context still exists.
    disconnect(d->contextGone);
    d->contextGone = connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this,
        [this] {
            if (d && d->render()) {
                d->freeRenderContext();
                // libmpv drops the picture with its renderer; the next
                // renderer takes it up again.
                d->videoHeld = d->active;
            }
        },
        Qt::DirectConnection);
    d->renderFailed = false;
    d->createRenderContext();
}

void MoviePlayer::paintGL() {
    if (!d->render()) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0.f, 0.f, 0.f, 1.f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()), qRound(width() * ratio),
                       qRound(height() * ratio), 0};
    int flip = 1;
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flip},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(d->render(), params);
}

// ---------------------------------------------------------------- mouse

void MoviePlayer::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    emit MouseDown(ButtonCode(event->button()), ShiftCode(event->modifiers()),
                   mpvlogic::PixelsToTwips(p.x()), mpvlogic::PixelsToTwips(p.y()));
}

void MoviePlayer::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    emit MouseMove(ButtonCode(event->buttons()), ShiftCode(event->modifiers()),
                   mpvlogic::PixelsToTwips(p.x()), mpvlogic::PixelsToTwips(p.y()));
}

void MoviePlayer::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    const bool afterDoubleClick = d->afterDoubleClick;
    d->afterDoubleClick = false;
    emit MouseUp(ButtonCode(event->button()), ShiftCode(event->modifiers()),
                 mpvlogic::PixelsToTwips(p.x()), mpvlogic::PixelsToTwips(p.y()));
    // The second release of a double-click raises no Click of its own.
    if (event->button() == Qt::LeftButton && !afterDoubleClick && rect().contains(p.toPoint()))
        emit Click();
}

void MoviePlayer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        d->afterDoubleClick = true;
        emit DblClick();
    } else {
        mousePressEvent(event);
    }
}

}  // namespace platform
