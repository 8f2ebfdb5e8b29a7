#include "platform/MoviePlayer.h"

#include "platform/MouseCodes.h"
#include "platform/PlayerEngine.h"
#include "platform/Twips.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindow>

namespace platform {

namespace {

void* GetProcAddress(void*, const char* name) {
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    return ctx ? reinterpret_cast<void*>(ctx->getProcAddress(name)) : nullptr;
}

}  // namespace

MoviePlayer::MoviePlayer(QWidget* parent)
    : QOpenGLWidget(parent), m_engine(new PlayerEngine(PlayerEngine::Use::Song, this)) {
    setMouseTracking(true);
    connect(m_engine, &PlayerEngine::PlayEnd, this, &MoviePlayer::PlayEnd);
    connect(m_engine, &PlayerEngine::Status, this, &MoviePlayer::Status);
    connect(m_engine, &PlayerEngine::FrameReady, this, &MoviePlayer::onFrameReady);
    connect(this, &QOpenGLWidget::frameSwapped, m_engine, &PlayerEngine::ReportSwap);
}

MoviePlayer::~MoviePlayer() {
    // The context outlives this part of the object (QOpenGLWidget frees it).
    disconnect(m_contextGone);
    Shutdown();
}

void MoviePlayer::Init() {
    if (!m_engine->Init())
        return;
    if (context() && context()->isValid()) {
        makeCurrent();
        m_engine->OpenGlRenderer(&GetProcAddress);
        doneCurrent();
    }
}

void MoviePlayer::setStartupFlagOff(bool on) {
    m_startupFlagOff = on;
}

void MoviePlayer::setStartupFlagOn(bool on) {
    m_startupFlagOn = on;
}

void MoviePlayer::setVolume(int hundredthsDb) {
    m_engine->setVolume(hundredthsDb);
}

int MoviePlayer::Volume() const {
    return m_engine->Volume();
}

void MoviePlayer::setFileName(const QString& path) {
    m_engine->setFileName(path);
}

QString MoviePlayer::FileName() const {
    return m_engine->FileName();
}

void MoviePlayer::SetKey(int semitones) {
    m_engine->SetKey(semitones);
}

void MoviePlayer::Play() {
    m_engine->Play();
}

void MoviePlayer::Stop() {
    m_engine->Stop();
}

bool MoviePlayer::FilePlayed() const {
    return m_engine->FilePlayed();
}

double MoviePlayer::PlayProgress() const {
    return m_engine->PlayProgress();
}

void MoviePlayer::SetVideoSize(int widthPx, int heightPx) {
    // The picture always fills the widget, which the window sizes to match;
    // repaint so a new size shows at once.
    Q_UNUSED(widthPx);
    Q_UNUSED(heightPx);
    update();
}

void MoviePlayer::Shutdown() {
    closeRenderer();
    m_engine->Shutdown();
}

// ---------------------------------------------------------------- video

void MoviePlayer::closeRenderer() {
    // The renderer's GL objects belong to the widget's context.
    if (!m_engine->HasRenderer())
        return;
    makeCurrent();
    m_engine->CloseRenderer();
    doneCurrent();
}

void MoviePlayer::onFrameReady() {
    QWindow* window = this->window() ? this->window()->windowHandle() : nullptr;
    if (isVisible() && window && window->isExposed()) {
        update();
        return;
    }
    // Nobody will paint: take the frame anyway, so the player does not wait
    // for a screen that never shows it.
    makeCurrent();
    m_engine->SkipFrame();
    doneCurrent();
}

void MoviePlayer::initializeGL() {
    // The context goes away when the widget moves to another window: the
    // renderer must be freed while that context still exists.
    disconnect(m_contextGone);
    m_contextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &MoviePlayer::closeRenderer,
                            Qt::DirectConnection);
    m_engine->OpenGlRenderer(&GetProcAddress);
}

void MoviePlayer::paintGL() {
    const qreal ratio = devicePixelRatioF();
    if (m_engine->RenderGl(static_cast<int>(defaultFramebufferObject()), qRound(width() * ratio),
                           qRound(height() * ratio)))
        return;
    QOpenGLFunctions* gl = context()->functions();
    gl->glClearColor(0.f, 0.f, 0.f, 1.f);
    gl->glClear(GL_COLOR_BUFFER_BIT);
}

// ---------------------------------------------------------------- mouse

void MoviePlayer::mousePressEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    emit MouseDown(ButtonCode(event->button()), ShiftCode(event->modifiers()),
                   PixelsToTwips(p.x()), PixelsToTwips(p.y()));
}

void MoviePlayer::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    emit MouseMove(ButtonCode(event->buttons()), ShiftCode(event->modifiers()),
                   PixelsToTwips(p.x()), PixelsToTwips(p.y()));
}

void MoviePlayer::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    const bool afterDoubleClick = m_afterDoubleClick;
    m_afterDoubleClick = false;
    emit MouseUp(ButtonCode(event->button()), ShiftCode(event->modifiers()),
                 PixelsToTwips(p.x()), PixelsToTwips(p.y()));
    // The second release of a double-click raises no Click of its own.
    if (event->button() == Qt::LeftButton && !afterDoubleClick && rect().contains(p.toPoint()))
        emit Click();
}

void MoviePlayer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_afterDoubleClick = true;
        emit DblClick();
    } else {
        mousePressEvent(event);
    }
}

}  // namespace platform
