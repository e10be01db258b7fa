#include "ui/BBS_Ansi_MenuBox.h"

void THEMEBOX(uint8_t, const std::string&, uint8_t, uint8_t, uint8_t, uint8_t) {}

bool THEMEMESSAGEBOX(uint8_t, uint8_t, uint8_t, const std::string&, const std::string&) {
    return false;
}

char THEMEVERTICALMENU(uint8_t, uint8_t, uint8_t, const std::string&, const std::string&) {
    return 0;
}

char HORIZONTALMENU(uint8_t, uint8_t, uint8_t, uint8_t, const std::string&) { return 0; }

void WRITEXY(uint16_t, uint16_t, uint16_t, const std::string&) {}

TAnsiListBox::TAnsiListBox() = default;

TAnsiListBox::~TAnsiListBox() = default;

void TAnsiListBox::ADD(const std::string& Text, uint8_t Tag) {
    Items.push_back({Text.substr(0, 255), Tag});
    Count = static_cast<int32_t>(Items.size());
    if (Tag == 1) TaggedCount++;
}

void TAnsiListBox::CLEAR() {
    Items.clear();
    Count = 0;
    TaggedCount = 0;
}

void TAnsiListBox::SORT(int32_t, int32_t) {}

void TAnsiListBox::OPEN(uint8_t, uint8_t, uint8_t, uint8_t) {
    NoRedraw = 0;
    ExitCode = 27;
}

void TAnsiListBox::CLOSE() {}

void TAnsiListBox::SETSEARCHPROC(TANSILISTBOXSEARCHPROC Proc, void* Data) {
    SearchProc = Proc;
    SearchData = Data;
}

void TAnsiListBox::SETUPDATEPROC(TANSILISTBOXUPDATEPROC Proc, void* Data) {
    UpdateProc = Proc;
    UpdateData = Data;
}
