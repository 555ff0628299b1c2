// The emulated PC as the programs see it: the graphics screen and the services of the host.
// One Machine per run; the host (live or virtual) owns the services and fills the pointers.
#pragma once

#include <ostream>

#include "platform/drive_c.h"
#include "platform/graphics.h"
#include "platform/message_link.h"
#include "platform/ports.h"
#include "platform/services.h"
#include "platform/station_board.h"

namespace pk7 {

struct Machine {
    Graphics gfx;
    Display* display = nullptr;
    Mouse* mouse = nullptr;
    Keyboard* keyboard = nullptr;
    Speaker* speaker = nullptr;
    Clock* clock = nullptr;
    Console* console = nullptr;
    DriveC* drive = nullptr;
    SerialPorts* ports = nullptr;
    // Set when nobody watches the screen (the live host without a window): a dialog that needs
    // a person says so here, and a station whose interface failed tries its port again alone.
    std::ostream* unattendedNotices = nullptr;
    std::ostream* progress = nullptr;  // the station's progress lines (a journal); none: quiet
    // Set when onlookers may watch the station (--http): the board the server reads its pages
    // from; the program publishes its state here.
    StationBoard* board = nullptr;
    // Whether the program keeps its event record (--no-events, events off: not).
    bool recordEvents = true;
    std::ostream* warnings = nullptr;  // said once, whatever --quiet: standard error
    // Set when the station publishes to a broker of a network (--mqtt); sending never waits.
    MessageLink* messages = nullptr;
    // The observer code of the tools' configuration (rmob.conf); empty: the name's is used.
    std::string observerCode;

    void openGraphics() {
        gfx.resetState();
        display->openGraphics();
    }
    void closeGraphics() { display->closeGraphics(); }
    bool keyPressed() { return keyboard->keyPressed(); }
    std::uint8_t readKey() { return keyboard->readKey(); }
    void pauseMs(int milliseconds) { clock->pauseMs(milliseconds); }
    TimeOfDay getTime() { return clock->getTime(); }
    CalendarDate getDate() { return clock->getDate(); }
    void toneOn(int hertz) { speaker->toneOn(hertz); }
    void toneOff() { speaker->toneOff(); }
    // The program's one warning and refusal sound: 1000 Hz for 150 ms.
    void beep() {
        speaker->toneOn(1000);
        clock->pauseMs(150);
        speaker->toneOff();
    }
    void mouseShow() { mouse->show(); }
    void mouseHide() { mouse->hide(); }
    std::uint8_t readModemStatus(std::uint16_t base) { return ports->at(base).readModemStatus(); }
    void writeModemControl(std::uint16_t base, std::uint8_t value) {
        ports->at(base).writeModemControl(value);
    }
};

}  // namespace pk7
