/*
 * Prepares what a window test needs: the player window is loaded and shown before the main window
 * takes it over, so callers get a pointer they must not delete.
 */
#include "support/TestWindows.h"

#include "core/Folders.h"
#include "core/Shared.h"
#include "mainwindow/Form1.h"
#include "player/Form2.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QListWidget>
#include <QTest>

Form2* AttachPlayerWindow(Form1& main) {
    auto window = std::make_unique<Form2>(&main);
    // Taken before the move below, which leaves `window` null.
    Form2* player = window.get();
    player->Form_Load();
    player->show();
    main.AdoptPlayerWindow(std::move(window));
    return player;
}

Form2* MakeWindows(std::unique_ptr<Form1>& main, bool showMain) {
    main = std::make_unique<Form1>();
    Form2* player = AttachPlayerWindow(*main);
    if (showMain) main->show();
    // On a timeout the caller gets null, though `main` still holds the window made above.
    if (!QTest::qWaitForWindowExposed(player)) return nullptr;
    if (showMain && !QTest::qWaitForWindowExposed(main.get())) return nullptr;
    return player;
}

bool SettleSaveFolder(const TestEnv& env) {
    SaveFolder = env.home() + QStringLiteral("/video");
    return QDir().mkpath(CacheFolder());
}

QStringList Lines(const QListWidget* list) {
    QStringList lines;
    for (int row = 0; row < list->count(); ++row) lines << list->item(row)->text();
    return lines;
}
