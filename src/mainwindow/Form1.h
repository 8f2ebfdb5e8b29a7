#pragma once
// The main window: search panel, kana keyboard, result list, queue, volume and
// settings buttons. Translucent and always on top. Its controls keep their
// designer names; its member functions are defined in the folder of the
// subsystem they belong to (mainwindow/, search/, playback/, player/,
// remote/); only those files and the player window's include this header.
#include "core/Shared.h"
#include "mainwindow/SearchBox.h"
#include "remote/Connection.h"

#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class ClickLabel;
class Form2;
class Slider;
class frmSetting;
namespace platform {
class Inet;
class RunningCopy;
}
namespace remote {
class PageCache;
class SocketArray;
}

class Form1 : public QWidget {
    Q_OBJECT
public:
    // `remotePort`: where the remote-control server listens; the program passes
    // 88, 0 takes any free port (tests).
    explicit Form1(QWidget* parent = nullptr, quint16 remotePort = 0);
    ~Form1() override;

    Form2* form2() const { return m_Form2.get(); }
    // Sets the player window's volume (hundredths of a dB), when there is one.
    void SetPlayerVolume(int hundredthsDb);

    // ---- start-up and shutdown (mainwindow/Form1_Startup.cpp) ----
    void Form_Load();
    void Form_QueryUnload();
    void Form_Resize();

    // ---- frame (mainwindow/Form1_Frame.cpp) ----
    // The settings dialog, its volume sliders acting on the player and on the
    // volume slider here.
    std::unique_ptr<frmSetting> NewSettingsDialog();
    void cmdSetting_Click();
    void Command20_Click();
    void Timer1_Timer();
    void timFocus_Timer();
    void Form_LostFocus();

    // ---- numeric keypad (mainwindow/Form1_Keypad.cpp) ----
    // KeyCode is the key's code (VirtualKeys); Shift is never looked at.
    void Form_KeyDown(int KeyCode, int Shift);
    void Form_KeyUp(int KeyCode, int Shift);

    // ---- volume and mute (player/Form1_Volume.cpp) ----
    void cmdAudio_Click();
    void Slider1_Change();
    void cmdMute_Click();

    // ---- search box and kana keyboard (mainwindow/Form1_Keyboard.cpp) ----
    void KanaColumn_Click(int column, int Index);  // Command4_Click .. Command13_Click
    void Command14_Click(int Index);
    void Label7_Click();
    void Text1_Change();
    void Text1_GotFocus();
    void Text1_LostFocus();

    // ---- catalogue search (search/Form1_Search.cpp) ----
    void Command18_Click(int Index = 0);

    // ---- queue, hit choice and song start (playback/) ----
    void Command1_Click();
    void List1_Click();
    void Label6_Click();
    void List2_MouseUp(int Button);
    void MDelete_Click();
    void PlayRandom();
    // A song start, or a random-play run that no choice has asked to give way,
    // is under way (it waits with events running, so other handlers can meet
    // it half-way through).
    bool StartInProgress() const { return m_SongStartsRunning > 0 || RandomRunLive(); }

    // ---- playback: queue helpers and the player window (playback/) ----
    // Appends a hit to the queue list and QueueCodes; false when the queue is full.
    bool AppendToQueue(const QString& line, const QString& link);
    // The first queued song into the next-song box and CurrentCode; false when empty.
    bool TakeQueueHead();
    // A player window made outside the start-up (tests, benchmarks); owned from here on.
    void AdoptPlayerWindow(std::unique_ptr<Form2> player);

    // ---- key labels (player/) ----
    void Label8_Click();
    void Label2_Click();
    void Label3_Click();

    // ---- remote control (remote/) ----
    void InitWebServer();
    void sckServer_ConnectionRequest(int Index, qint64 requestID);
    void sckServer_DataArrival(int Index, qint64 bytesTotal);
    void sckServer_SendComplete(int Index);
    void sckServer_Close(int Index);
    void sckServer_Error(int Index, int Number, const QString& Description);
    remote::SocketArray* sckServer = nullptr;  // element 0 listens, 1..255 carry connections

    // For tests and benchmarks: the remote server's port (0: not listening),
    // its highest connection element, what an element holds of a request not
    // yet complete, how many remote requests' actions run now and how many
    // wait their turn, the time a connection may take, and who chooses a port
    // when the server's own is taken (the offered free ports in, the chosen
    // one out, 0 for none; by default the user, in a list).
    int RemotePort() const { return m_Port; }
    int RemoteElementCount() const { return m_SocketCount; }
    QByteArray RemoteReceived(int Index) const;
    int RemoteActionDepth() const;
    int RemoteRequestsWaiting() const { return static_cast<int>(m_WaitingElements.size()); }
    void SetRemoteTimeLimit(int ms) { m_RequestTimeLimitMs = ms; }
    using PortChooser = std::function<quint16(const QList<quint16>&)>;
    void SetPortChooser(PortChooser chooser) { m_ChooseWebPort = std::move(chooser); }

    // ---- controls ----
    QLabel* Label1 = nullptr;            // "検索語句"
    SearchBox* Text1 = nullptr;          // search box
    ClickLabel* Label7 = nullptr;        // "Clear"
    QGroupBox* Frame2 = nullptr;         // search field options
    std::array<QRadioButton*, 2> Option1{};  // "曲名", "歌手"
    QGroupBox* Frame3 = nullptr;         // match options
    std::array<QRadioButton*, 2> Option2{};  // "前方一致", "部分一致"
    QPushButton* cmdSetting = nullptr;   // settings button
    QPushButton* Command20 = nullptr;    // help button
    QPushButton* cmdAudio = nullptr;     // volume button
    QWidget* Frame1 = nullptr;           // kana keyboard panel
    std::array<QVector<QPushButton*>, 10> KanaColumns;  // Command4 .. Command13
    std::array<QPushButton*, 2> Command14{};             // voiced and semi-voiced mark keys
    QPushButton* Command18 = nullptr;    // search key (element 0), the default button
    QWidget* Picture1 = nullptr;         // volume pop-up, hidden at start
    Slider* Slider1 = nullptr;           // volume slider
    QPushButton* cmdMute = nullptr;
    QLabel* Label9 = nullptr;            // "ランダム再生中", beneath the slider
    QLabel* lblIP = nullptr;             // remote-control address
    ClickLabel* Label8 = nullptr;        // "▼"
    ClickLabel* Label2 = nullptr;        // "音程±0"
    ClickLabel* Label3 = nullptr;        // "▲"
    QListWidget* List1 = nullptr;        // result list
    QLineEdit* Text2 = nullptr;          // next-song box
    QLabel* Label5 = nullptr;            // "次"
    ClickLabel* Label6 = nullptr;        // "Play/Skip >>>"
    QListWidget* List2 = nullptr;        // queue
    QLineEdit* txtDummy = nullptr;       // focus keeper, below the visible area
    QPushButton* Command1 = nullptr;     // hidden "Play"
    QMenu* MPop1 = nullptr;              // queue pop-up menu
    QAction* MDelete = nullptr;          // "削除(&D)"
    QTimer* Timer1 = nullptr;            // fade back, 10 s
    QTimer* timFocus = nullptr;          // one-shot focus grab, 1 s
    platform::Inet* Inet1 = nullptr;     // first result page
    platform::Inet* Inet2 = nullptr;     // only ever cancelled
    platform::Inet* Inet3 = nullptr;     // further result pages, singer pages
    platform::Inet* Inet4 = nullptr;     // streaming page of the song to start
    platform::Inet* Inet5 = nullptr;     // ranking and random song pages

    // ---- window properties ----
    bool KeyPreview = false;       // the window sees every key before its controls

    // For tests: the window's state that no control shows.
    bool Opaque() const { return m_Opaque; }
    bool SearchCancelled() const { return m_SearchCancel; }
    bool Muted() const { return m_Muted; }
    bool KeypadMoving() const { return m_KeypadMoving; }
    void SetKeypadMoving(bool moving) { m_KeypadMoving = moving; }
    const QVector<QString>& RandomPool() const { return m_RandomList; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool m_Opaque = false;         // raised opacity, fade timer running
    bool m_SearchCancel = false;   // the running search must stop
    int m_SearchGeneration = 0;    // number of the newest search; an older one that sees it change ends
    bool m_KeypadMoving = false;   // the keypad moves the result list's current line
    bool m_Muted = false;          // the mute button shows the muted speaker
    // Random play's pool: ranking song links at 1..120 in page order; 0 is never written.
    QVector<QString> m_RandomList = QVector<QString>(121);

    void BuildControls();
    void BuildKanaPanel();  // mainwindow/Form1_Keyboard.cpp
    bool IsKanaKey(const QObject* object) const;  // a key of the kana panel, Command14 included
    bool CheckNetFramework();
    // start-up (mainwindow/Form1_Startup.cpp)
    platform::RunningCopy* m_RunningCopy = nullptr;  // this copy's lock, held for the whole run
    void ComeToFront();
    void SettleSaveFolder();
    void RaiseOpacity();
    void ApplyOpacity(int alpha);
    void PlaceAtDesignSize();
    void ResetSearchBoxInputMethod();  // mainwindow/Form1_Keypad.cpp
    void MoveResultLine(int step);
    bool LoadRanking();                // playback/Form1_Random.cpp; true when abandoned
    bool m_RandomRetrying = false;     // Buffering is random play's retry
    void LeaveRandomPlay();            // playback/Form1_Queue.cpp
    bool RandomPlayInEffect() const;   // playback/Form1_Queue.cpp
    // A random-play run is under way and no choice has asked it to give way
    // since it began (each run clears SkipRequest on entry). Only the idle
    // watchdog's tick starts a run, and a timer's tick is never re-entered, so
    // there is at most one.
    bool RandomRunLive() const { return m_RandomRunsRunning > 0 && !SkipRequest; }
    int m_SongStartsRunning = 0;       // song starts under way (a newer one runs inside an older one's wait)
    int m_RandomRunsRunning = 0;       // random-play runs under way

    // search/
    void ParseSongList(const QString& page, int fromArtist);
    void ParseArtistList(const QString& page);

    std::unique_ptr<Form2> m_Form2;

    // remote/
    void ProcessWebRequest(const remote::RequestValues& values);
    void RunRemoteRequest(int Index);
    void RunWaitingRequests();
    void AnswerWithPage(int Index);
    void Answer(int Index, QByteArrayView status, const QByteArray& page);
    void SendNextPiece(int Index);
    bool ElementFree(int Index) const;
    int ElementsHeldBy(const QHostAddress& peer) const;
    void WatchRemotePageLists();
    QByteArray RemotePageBytes();
    void WatchRequests();
    bool ListenOnOfferedPort();
    void DropConnection(int Index);
    quint16 m_RemotePort = 0;                  // where the server is asked to listen
    int m_SocketCount = 0;                     // highest connection element created
    int m_Port = 0;                            // the port the server listens on (0: not listening)
    std::array<remote::Connection, remote::kElementCount> m_Connections;
    bool m_RemoteActionRunning = false;        // a remote request's action runs (and may wait)
    QList<int> m_WaitingElements;              // elements whose request waits its turn, oldest first
    remote::PageCache* m_PageCache = nullptr;  // made with the server
    QStringList m_PageHits, m_PageQueue;       // the result list's and the queue's lines as last read
    bool m_PageListsChanged = true;            // either list changed since
    int m_RequestTimeLimitMs = 30000;          // see remote::Connection::deadline
    PortChooser m_ChooseWebPort;
    QTimer* m_RequestWatch = nullptr;
};
