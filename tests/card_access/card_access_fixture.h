// Every case starts from a freshly loaded plug-in and an empty PC/SC double
// with one reader, and talks to the card layer directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_state.h"
#include "card/operations.h"
#include "cardsim/card.h"
#include "cardsim/profile.h"
#include "tests/pcsc_double/cardsim_card.h"
#include "tests/pcsc_double/pcsc_double.h"

namespace webatm::test {

using pcscdouble::Bytes;

inline constexpr char kReader[] = "Test Reader 00 00";

// Bytes of a hex text that may hold spaces for readability.
inline Bytes hexBytes(std::string_view text) {
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ') digits.push_back(c);
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string hexText(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

// A card with record files of a test's own making, for records of any
// length and content: SELECT by name answers FCI + 90 00 (or 6A 82 without
// the application), SELECT file 90 00 or 6A 82, READ RECORD the record +
// 90 00 or 6A 83, everything else 6D 00.
struct RecordCard {
    bool hasApplication = true;
    std::map<std::uint16_t, std::map<int, Bytes>> files;

    pcscdouble::Card served() const {
        pcscdouble::Card card;
        card.atr = pcscdouble::defaultAtr();
        card.transmit = [data = *this, current = std::uint16_t{0}](std::span<const std::uint8_t> c) mutable {
            const Bytes ok{0x90, 0x00};
            if (c.size() >= 4 && c[1] == 0xA4 && c[2] == 0x04) {
                return data.hasApplication ? hexBytes("6F 0A 84 08 A0 00 00 01 72 95 00 01 90 00") : hexBytes("6A 82");
            }
            if (c.size() >= 7 && c[1] == 0xA4 && c[2] == 0x02) {
                current = static_cast<std::uint16_t>(c[5] << 8 | c[6]);
                return data.files.count(current) ? ok : hexBytes("6A 82");
            }
            if (c.size() >= 4 && c[1] == 0xB2) {
                auto file = data.files.find(current);
                if (file == data.files.end()) return hexBytes("69 86");
                auto record = file->second.find(c[2]);
                if (record == file->second.end()) return hexBytes("6A 83");
                Bytes response = record->second;
                response.insert(response.end(), ok.begin(), ok.end());
                return response;
            }
            return hexBytes("6D 00");
        };
        return card;
    }
};

class CardAccess : public ::testing::Test {
protected:
    void SetUp() override {
        resetCardState();
        pcscdouble::reset();
        pcscdouble::addReader(kReader);
        logStart_ = 0;
    }
    void TearDown() override {
        pcscdouble::reset();
        resetCardState();
    }

    static int64_t run(void (*operation)(int64_t*)) {
        int64_t result = 0;
        operation(&result);
        return result;
    }

    static std::shared_ptr<cardsim::Card> insertProfile(const std::string& name) {
        std::string error;
        auto profile = cardsim::loadProfile(std::string(CARDSIM_PROFILE_DIR) + "/" + name, &error);
        EXPECT_TRUE(profile.has_value()) << error;
        auto card = std::make_shared<cardsim::Card>(profile.value_or(cardsim::Profile{}));
        pcscdouble::insertCard(kReader, pcscdouble::fromCardsim(card));
        return card;
    }

    // ConnectReader, the reader chosen, ConnectCard; then the logs start
    // afresh, so a case sees only its own commands.
    static void connect() {
        ASSERT_EQ(run(card_ConnectReader), 0);
        g_card.baReaderName = kReader;
        ASSERT_EQ(run(card_ConnectCard), 0) << pcscdouble::trace();
        clearLogs();
    }

    static void clearLogs() { logStart_ = pcscdouble::exchanges().size(); }

    // The command APDUs sent since the last clearLogs(), as hex text.
    static std::vector<std::string> sent() {
        std::vector<std::string> commands;
        const auto all = pcscdouble::exchanges();
        for (std::size_t i = logStart_; i < all.size(); ++i) commands.push_back(hexText(all[i].command));
        return commands;
    }

    // The SELECT of the file and the READ RECORD of records 1 to count, as
    // the record readings send them (hex text).
    static std::vector<std::string> recordReading(const std::string& fileId, int count) {
        static const char digits[] = "0123456789ABCDEF";
        std::vector<std::string> commands{"00A4020002" + fileId};
        for (int record = 1; record <= count; ++record) {
            commands.push_back(std::string("00B2") + digits[record >> 4] + digits[record & 0xF] + "0400");
        }
        return commands;
    }

    static void connectTo(const RecordCard& card) {
        pcscdouble::insertCard(kReader, card.served());
        connect();
    }

    // Pulls the card out just before the n-th exchange from now.
    static void removeCardBeforeExchange(int n) {
        const int at = static_cast<int>(pcscdouble::exchanges().size()) + n;
        pcscdouble::setBeforeTransmit([at](int number) {
            if (number == at) pcscdouble::removeCard(kReader);
        });
    }

    static inline std::size_t logStart_ = 0;
};

}  // namespace webatm::test
