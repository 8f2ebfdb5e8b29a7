#pragma once
// The libmpv core under the player engine: its options, its creation, and the
// glue that brings its wake-ups into the user-interface thread. Only the
// engine's sources (and the playback benchmark) include this.
#include <QList>
#include <QPair>
#include <QString>

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <functional>

class QObject;

namespace platform::mpvcore {

using OptionList = QList<QPair<QString, QString>>;

// Options every core gets: no user configuration or scripts, no on-screen
// display, no input handling of its own (Qt keeps the mouse and keyboard),
// software decoding, video through the render API.
OptionList BaseOptions();
// A song core: the base, float samples at the given volume, the key filter,
// then the extra options of VELMORA_MPV_OPTIONS.
OptionList SongOptions(int volumeHundredthsDb, int key);
// The loading animation's core: the base, no sound, the clip looped.
OptionList LoopOptions(bool paused);
// The value that counts for `key`: the last one given; empty when none is.
QString OptionValue(const OptionList& options, const QString& key);
// libmpv's "volume" for a level in hundredths of a decibel, within volume-max.
double VolumePercent(int hundredthsDb);

// Creates and initialises a core with the given options applied in order
// (later ones win). Numbers are parsed with the "C" locale, which libmpv
// needs. Returns nullptr when libmpv cannot start.
mpv_handle* Create(const OptionList& options, const char* logLevel);

// Forwards one libmpv log line to the program's log.
void LogMessage(const mpv_event_log_message* message);

// A core with its renderer and the glue that brings their wake-ups into the
// user-interface thread. libmpv calls back from its own threads; each callback
// only posts one call to `owner` (a burst of wake-ups posts one), and the posted
// calls are dropped with `owner`. Closing clears the callbacks before it frees.
class Core {
public:
    Core(QObject* owner, std::function<void()> onEvents, std::function<void()> onFrame);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    mpv_handle* mpv() const { return m_mpv; }
    mpv_render_context* render() const { return m_render; }

    // Create() with the wake-up glue; false when libmpv cannot start.
    bool Open(const OptionList& options, const char* logLevel);
    // A renderer with the frame glue; libmpv's error code (< 0) when it cannot start.
    int OpenRenderer(mpv_render_param* params);
    // Frees the renderer; a GL renderer needs its context current.
    void CloseRenderer();
    // The renderer, then the core.
    void Close();

    // Runs `handle` on every pending event until none is left. Each event is
    // freed by the next call into libmpv, so `handle` copies what it keeps.
    void Drain(const std::function<void(const mpv_event*)>& handle);

private:
    // From libmpv's threads: one queued call to `m_owner` until it has run.
    void Post(std::atomic<bool>& posted, const std::function<void()>& call);
    static void OnWakeup(void* ctx);
    static void OnRenderUpdate(void* ctx);

    QObject* m_owner;
    std::function<void()> m_onEvents;
    std::function<void()> m_onFrame;
    mpv_handle* m_mpv = nullptr;
    mpv_render_context* m_render = nullptr;
    std::atomic<bool> m_eventsPosted{false};
    std::atomic<bool> m_framePosted{false};
};

}  // namespace platform::mpvcore
