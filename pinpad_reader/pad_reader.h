// One emulated PIN-pad reader: its slot with the emulated card, its keys
// and the key socket through which a test types them, and what it answers
// to pcscd's calls (the IFD handler of ifd_handler.cpp is a thin shell
// around it).
#pragma once

#include <memory>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "pinpad_reader/card_port.h"
#include "pinpad_reader/key_pad.h"

namespace pinpad {

// DEVICENAME of the reader's configuration: "<TCP port>:<key socket path>".
struct ReaderPlaces {
    std::uint16_t port = 0;
    std::string keySocket;
};
std::optional<ReaderPlaces> parseDeviceName(std::string_view deviceName);

class PadReader {
public:
    explicit PadReader(ReaderPlaces places) : places_(std::move(places)) {}
    PadReader(const PadReader&) = delete;
    PadReader& operator=(const PadReader&) = delete;
    ~PadReader();

    // Listens for the card and for keys; false with a reason when it cannot.
    bool open(std::string* error);

    bool cardPresent();
    std::optional<cardsim::Bytes> powerUp(bool reset);
    void powerDown();
    std::optional<cardsim::Bytes> transmit(const cardsim::Bytes& command);

    // The reader's own functions: its feature list, PIN verify, PIN modify.
    enum class ControlEnd { Answered, Unsupported, CardUnreachable };
    ControlEnd control(std::uint32_t code, std::span<const std::uint8_t> input, cardsim::Bytes& answer);

    const cardsim::Bytes& atr() const { return atr_; }

private:
    ReaderPlaces places_;
    std::mutex slotMutex_;  // pcscd may call from several threads
    CardPort port_;
    cardsim::Bytes atr_;
    KeyPad keys_;
    std::thread keyThread_;
    int stopPipe_[2] = {-1, -1};
};

}  // namespace pinpad
