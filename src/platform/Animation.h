#pragma once
// The loading animation: the player engine loops a clip, drawn in software
// into an image that the widget paints, and only while the widget is visible.
// Like a control of its own it keeps the mouse: presses, double-clicks and
// moves over it never reach the window behind it.
#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace platform {

class PlayerEngine;

class Animation : public QWidget {
    Q_OBJECT
public:
    explicit Animation(QWidget* parent = nullptr);
    ~Animation() override;
    void Open(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct AlignedFree {
        void operator()(uchar* p) const { std::free(p); }
    };

    void renderFrame();
    void closeClip();

    PlayerEngine* m_engine;
    std::unique_ptr<uchar, AlignedFree> m_pixels;
    QImage m_frame;
    bool m_hasFrame = false;
};

}  // namespace platform
