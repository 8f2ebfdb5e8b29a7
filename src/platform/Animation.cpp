// The loading animation: a small libmpv core that loops the clip and draws
// it in software into an image, painted by the widget. It runs only while
// the widget is visible.
#include "platform/MoviePlayer.h"

#include "platform/MoviePlayerMpv.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <mpv/client.h>
#include <mpv/render.h>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

// libmpv's software renderer wants rows aligned for its vector code.
constexpr int kRowAlign = 64;

struct AlignedFree {
    void operator()(uchar* p) const { std::free(p); }
};

}  // namespace

struct Animation::Impl {
    Animation* q = nullptr;
    mpvcore::Core core;
    std::unique_ptr<uchar, AlignedFree> pixels;
    QImage frame;
    bool hasFrame = false;

    explicit Impl(Animation* widget)
        : q(widget), core(widget, [this] { drain(); }, [this] { renderFrame(); }) {}

    void drain();
    void renderFrame();
    void setPaused(bool paused);
    void close();
};

void Animation::Impl::drain() {
    core.Drain([](const mpv_event* event) {
        if (event->event_id == MPV_EVENT_LOG_MESSAGE)
            mpvcore::LogMessage(static_cast<const mpv_event_log_message*>(event->data));
    });
}

void Animation::Impl::renderFrame() {
    mpv_render_context* render = core.render();
    if (!render)
        return;
    if (!(mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME))
        return;
    const qreal ratio = q->devicePixelRatioF();
    const int w = std::max(1, qRound(q->width() * ratio));
    const int h = std::max(1, qRound(q->height() * ratio));
    if (frame.width() != w || frame.height() != h) {
        const size_t stride = (static_cast<size_t>(w) * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
        pixels.reset(static_cast<uchar*>(std::aligned_alloc(kRowAlign, stride * static_cast<size_t>(h))));
        if (!pixels)
            return;
        frame = QImage(pixels.get(), w, h, static_cast<qsizetype>(stride), QImage::Format_RGB32);
        frame.fill(Qt::black);
        frame.setDevicePixelRatio(ratio);
    }
    int size[2] = {w, h};
    size_t stride = static_cast<size_t>(frame.bytesPerLine());
    // Format_RGB32 is blue, green, red, unused in memory order.
    char format[] = "bgr0";
    int block = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels.get()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(render, params) >= 0) {
        hasFrame = true;
        q->update();
    }
}

void Animation::Impl::setPaused(bool paused) {
    if (!core.mpv())
        return;
    int flag = paused ? 1 : 0;
    mpv_set_property_async(core.mpv(), 0, "pause", MPV_FORMAT_FLAG, &flag);
}

void Animation::Impl::close() {
    core.Close();
    hasFrame = false;
}

Animation::Animation(QWidget* parent) : QWidget(parent), d(new Impl(this)) {
    // The clip's own size; the window places the animation by it.
    resize(121, 105);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Its mouse stays here: nothing reaches the window behind it.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);
}

Animation::~Animation() {
    d->close();
    delete d;
    d = nullptr;
}

void Animation::Open(const QString& path) {
    d->close();
    update();
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcMpv) << "animation clip not found:" << path;
        return;
    }
    mpvcore::OptionList options = mpvcore::BaseOptions();
    options.append({QStringLiteral("audio"), QStringLiteral("no")});
    options.append({QStringLiteral("ao"), QStringLiteral("null")});
    options.append({QStringLiteral("loop-file"), QStringLiteral("inf")});
    options.append({QStringLiteral("pause"), isVisible() ? QStringLiteral("no") : QStringLiteral("yes")});
    // Frames are drawn in the user-interface thread, which must not wait.
    options.append({QStringLiteral("video-timing-offset"), QStringLiteral("0")});
    if (!d->core.Open(options, "error"))
        return;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (d->core.OpenRenderer(params) < 0) {
        qCWarning(lcMpv) << "animation: the software renderer could not start";
        d->close();
        return;
    }
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    const char* args[] = {"loadfile", file.constData(), nullptr};
    if (mpv_command_async(d->core.mpv(), 0, args) < 0) {
        qCWarning(lcMpv) << "animation clip cannot be played:" << path;
        d->close();
    }
}

void Animation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    d->setPaused(false);
}

void Animation::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    d->setPaused(true);
}

void Animation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (d->hasFrame)
        painter.drawImage(rect(), d->frame);
    else
        painter.fillRect(rect(), Qt::black);
}

}  // namespace platform
