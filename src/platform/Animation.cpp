/*
 * Plays a clip inside a widget: on FrameReady, renderFrame has the engine draw into one reused
 * pixel buffer, and paintEvent shows that buffer, or black until a first frame exists. Open tears
 * the previous clip down before starting the next, and showing or hiding the widget resumes or
 * pauses the engine.
 */
#include "platform/Animation.h"

#include "platform/PlayerEngine.h"

#include <QFileInfo>
#include <QPainter>

#include <algorithm>

namespace platform {

namespace {

// libmpv's software renderer wants rows aligned for its vector code.
constexpr int kRowAlign = 64;

}  // namespace

Animation::Animation(QWidget* parent)
    : QWidget(parent), m_engine(new PlayerEngine(PlayerEngine::Use::Loop, this)) {
    // The clip's own size; the window places the animation by it.
    resize(121, 105);
    // paintEvent covers the whole rectangle on both of its paths, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Its mouse stays here: nothing reaches the window behind it.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoMousePropagation);
    connect(m_engine, &PlayerEngine::FrameReady, this, &Animation::renderFrame);
}

Animation::~Animation() {
    // The engine is a child object, deleted only after m_pixels is freed, so it has to stop here
    // first.
    closeClip();
}

void Animation::renderFrame() {
    const qreal ratio = devicePixelRatioF();
    const int w = std::max(1, qRound(width() * ratio));
    const int h = std::max(1, qRound(height() * ratio));
    if (m_frame.width() != w || m_frame.height() != h) {
        // Rounds the row up to a multiple of 64 bytes: 121 pixels take 484, so the stride is 512.
        // This also makes the total size a multiple of the alignment, as aligned_alloc requires.
        const size_t stride = (static_cast<size_t>(w) * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
        m_pixels.reset(static_cast<uchar*>(std::aligned_alloc(kRowAlign, stride * static_cast<size_t>(h))));
        if (!m_pixels)
            return;
        m_frame = QImage(m_pixels.get(), w, h, static_cast<qsizetype>(stride), QImage::Format_RGB32);
        m_frame.fill(Qt::black);
        m_frame.setDevicePixelRatio(ratio);
    }
    // Format_RGB32 is blue, green, red, unused in memory order.
    if (m_engine->RenderSoftware(m_pixels.get(), w, h, static_cast<size_t>(m_frame.bytesPerLine()))) {
        m_hasFrame = true;
        update();
    }
}

void Animation::closeClip() {
    m_engine->Shutdown();
    m_hasFrame = false;
}

void Animation::Open(const QString& path) {
    closeClip();
    update();
    if (!QFileInfo(path).isFile()) {
        qCWarning(lcMpv) << "animation clip not found:" << path;
        return;
    }
    // A clip opened while the widget is hidden starts paused; showEvent lets it run.
    m_engine->SetPaused(!isVisible());
    if (!m_engine->Init() || !m_engine->OpenSoftwareRenderer()) {
        closeClip();
        return;
    }
    m_engine->setFileName(path);
    m_engine->Play();
}

void Animation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_engine->SetPaused(false);
}

void Animation::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_engine->SetPaused(true);
}

void Animation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_hasFrame)
        painter.drawImage(rect(), m_frame);
    else
        painter.fillRect(rect(), Qt::black);
}

}  // namespace platform
