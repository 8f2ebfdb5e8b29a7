#include "support/PlayerWindow.h"

#include "mainwindow/Form1.h"
#include "player/Form2.h"

#include <memory>

Form2* AttachPlayerWindow(Form1& main) {
    auto window = std::make_unique<Form2>(&main);
    Form2* player = window.get();
    player->Form_Load();
    player->show();
    main.AdoptPlayerWindow(std::move(window));
    return player;
}
