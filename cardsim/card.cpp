/*
 * Emulates the bank card behind the APDU exchange. transmit parses each command and hands it to
 * one handler by its instruction byte; each handler checks the command's form and the card's
 * state, then answers with data and a status word. A session runs from selecting the application
 * to selecting a file to reading or writing its records, while PIN check, transaction and random
 * number need no current file. The session state is cleared by reset; the PIN, its tries, the
 * counter and the log live in the profile and outlast it.
 */
#include "cardsim/card.h"

#include <algorithm>
#include <cstdio>

#include <openssl/rand.h>

namespace cardsim {

namespace {

constexpr std::uint16_t kFileBasicData = 0x1001;
constexpr std::uint16_t kFileDesignatedAccounts = 0x1002;
constexpr std::uint16_t kFileLog = 0x1080;
constexpr std::uint16_t kFilePin = 0x00C2;

constexpr std::size_t kMaxLogRecords = 10;
constexpr std::size_t kMaxRecordData = 256;  // keeps every response within 258 bytes
constexpr int kPinTries = 3;
constexpr std::size_t kPinBlockLength = 8;
constexpr std::size_t kRandomLength = 8;
// In a transfer message these are the 4 characters of the type code and the 14 of the amount.
constexpr std::size_t kLoggedMessageBytes = 18;  // type code and amount

// A record of files 1001 and 1002: two leading bytes (record number and the
// length of what follows), then the field.
Bytes fieldRecord(int number, const Bytes& field) {
    // A 16-byte account in record 3 starts with 03 10 and makes a record of 18 bytes.
    Bytes record{static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(field.size())};
    record.insert(record.end(), field.begin(), field.end());
    return record;
}

std::optional<Bytes> nthOf(const std::vector<Bytes>& list, int index) {
    // The sign is tested before the cast, which would turn -1 into a huge index. An index past the
    // list gives nothing, which readRecord reports as record not found.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return std::nullopt;
    return list[static_cast<std::size_t>(index)];
}

bool isKnownFile(std::uint16_t fileId) {
    return fileId == kFileBasicData || fileId == kFileDesignatedAccounts || fileId == kFileLog ||
           fileId == kFilePin;
}

// FCI answered to the SELECT of the application: 6F { 84 AID, A5 { 50 label } }.
Bytes applicationFci() {
    const Bytes& aid = applicationId();
    const std::string_view label = "FINANCIAL";
    // The template is built from the inside out, because each length byte needs the finished size
    // of what it encloses. The 9-character label gives 50 09 and the text, 11 bytes, so A5 is
    // followed by 0B.
    Bytes proprietary{0x50, static_cast<std::uint8_t>(label.size())};
    proprietary.insert(proprietary.end(), label.begin(), label.end());
    Bytes body{0x84, static_cast<std::uint8_t>(aid.size())};
    body.insert(body.end(), aid.begin(), aid.end());
    body.push_back(0xA5);
    body.push_back(static_cast<std::uint8_t>(proprietary.size()));
    body.insert(body.end(), proprietary.begin(), proprietary.end());
    Bytes fci{0x6F, static_cast<std::uint8_t>(body.size())};
    fci.insert(fci.end(), body.begin(), body.end());
    return fci;
}

// The card data of a TAC response: the transaction counter as 8 decimal digits.
Bytes counterDigits(std::uint32_t counter) {
    char digits[16];
    // The remainder keeps the text at eight digits: 42 gives 00000042, and 100000000 starts again
    // at 00000000.
    std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(counter % 100000000u));
    return Bytes(digits, digits + 8);
}

}  // namespace

Card::Card(Profile profile) : profile_(std::move(profile)) {}

// Forgets the session only. The tries left stay in the profile, so a reset does not give a blocked
// PIN new tries.
void Card::reset() {
    applicationSelected_ = false;
    currentFile_ = 0;
    pinVerified_ = false;
}

Bytes Card::transmit(std::span<const std::uint8_t> command) {
    const std::optional<CommandApdu> apdu = parseCommand(command);
    // The checks go from form to class to instruction, so a malformed command answers 6700 even
    // when its class is unknown too.
    if (!apdu) return statusOnly(sw::kWrongLength);
    if (apdu->cla != 0x00) return statusOnly(sw::kClaNotSupported);
    switch (apdu->ins) {
        case 0xA4: return select(*apdu);
        case 0xB2: return readRecord(*apdu);
        case 0x20: return verify(*apdu);
        case 0xD2: return writeRecord(*apdu);
        case 0xE2: return transaction(*apdu);
        case 0x86: return randomNumber(*apdu);
        default: return statusOnly(sw::kInsNotSupported);
    }
}

Bytes Card::select(const CommandApdu& apdu) {
    if (apdu.p1 == 0x04 && apdu.p2 == 0x00) {
        if (apdu.data.empty()) return statusOnly(sw::kWrongLength);
        // The whole identifier must match; a shorter or longer one is refused. A refused SELECT
        // changes nothing, so an application selected before stays selected.
        const bool ours = std::ranges::equal(apdu.data, applicationId());
        if (!ours || !profile_.hasApplication) return statusOnly(sw::kFileNotFound);
        applicationSelected_ = true;
        // Selecting the application again drops the current file, so record commands answer 6986
        // until a file is selected. A verified PIN stays verified.
        currentFile_ = 0;
        return withStatus(applicationFci(), sw::kOk);
    }
    if (apdu.p1 == 0x02 && apdu.p2 == 0x00) {
        if (apdu.data.size() != 2 || apdu.le) return statusOnly(sw::kWrongLength);
        // The identifier comes high byte first: 10 01 gives 0x1001.
        const auto fileId = static_cast<std::uint16_t>(apdu.data[0] << 8 | apdu.data[1]);
        // Outside the application there is no such file; a failed SELECT
        // leaves the current file as it was.
        if (!applicationSelected_ || !isKnownFile(fileId)) return statusOnly(sw::kFileNotFound);
        currentFile_ = fileId;
        return statusOnly(sw::kOk);
    }
    return statusOnly(sw::kWrongP1P2);
}

Bytes Card::readRecord(const CommandApdu& apdu) const {
    // A read carries no data and must have an Le, but the value of Le is not used: the record
    // comes back at its own length.
    if (!apdu.data.empty() || !apdu.le) return statusOnly(sw::kWrongLength);
    if (apdu.p2 != 0x04) return statusOnly(sw::kWrongP1P2);
    if (!applicationSelected_) return statusOnly(sw::kConditionsNotSatisfied);
    if (currentFile_ == 0) return statusOnly(sw::kNoCurrentFile);
    const int number = apdu.p1;
    std::optional<Bytes> record;
    switch (currentFile_) {
        case kFileBasicData:
            if (number == 1) record = fieldRecord(1, profile_.issueNumber);
            if (number == 2) record = fieldRecord(2, profile_.remark);
            if (number >= 3 && number <= 10) {
                // Records 1 and 2 hold the issue number and the remark, so the accounts start at
                // record 3: record 3 is accounts[0] and record 10 is accounts[7]. An account the
                // profile lacks leaves the record empty.
                if (auto account = nthOf(profile_.accounts, number - 3)) {
                    record = fieldRecord(number, *account);
                }
            }
            break;
        case kFileDesignatedAccounts:
            if (number >= 1 && number <= 8) {
                if (auto account = nthOf(profile_.designatedAccounts, number - 1)) {
                    record = fieldRecord(number, *account);
                }
            }
            break;
        case kFileLog:
            if (number >= 1 && number <= static_cast<int>(kMaxLogRecords)) {
                // Log records go out as stored, without the two leading bytes of the other files;
                // record 1 is the newest.
                record = nthOf(profile_.log, number - 1);
            }
            break;
        case kFilePin:
            return statusOnly(sw::kSecurityNotSatisfied);  // a PIN is never read out
    }
    if (!record) return statusOnly(sw::kRecordNotFound);
    if (record->size() > kMaxRecordData) record->resize(kMaxRecordData);
    return withStatus(std::move(*record), sw::kOk);
}

Bytes Card::verify(const CommandApdu& apdu) {
    if (apdu.data.size() != kPinBlockLength || apdu.le) return statusOnly(sw::kWrongLength);
    if (apdu.p1 != 0x00) return statusOnly(sw::kWrongP1P2);
    if (apdu.p2 != 0x10) return statusOnly(sw::kReferenceNotFound);
    if (!applicationSelected_) return statusOnly(sw::kConditionsNotSatisfied);
    // Tested before the PIN is compared, so at zero tries even the right PIN is refused.
    if (profile_.pinTriesLeft <= 0) return statusOnly(sw::kPinBlocked);
    if (std::ranges::equal(apdu.data, profile_.pinBlock)) {
        // A right PIN gives back all three tries, so only wrong ones in a row block the card.
        profile_.pinTriesLeft = kPinTries;
        pinVerified_ = true;
        return statusOnly(sw::kOk);
    }
    // A wrong PIN also takes back an earlier success, so writeRecord refuses a new PIN until the
    // right one is given again.
    pinVerified_ = false;
    profile_.pinTriesLeft -= 1;
    // With 2 tries left this is 63C2. The third wrong PIN in a row answers 63C0, and the next
    // attempt 6983.
    return statusOnly(static_cast<std::uint16_t>(sw::kRetriesLeftBase | profile_.pinTriesLeft));
}

Bytes Card::writeRecord(const CommandApdu& apdu) {
    if (apdu.data.empty() || apdu.le) return statusOnly(sw::kWrongLength);
    if (apdu.p2 != 0x04) return statusOnly(sw::kWrongP1P2);
    if (!applicationSelected_) return statusOnly(sw::kConditionsNotSatisfied);
    if (currentFile_ == 0) return statusOnly(sw::kNoCurrentFile);
    if (currentFile_ != kFilePin) return statusOnly(sw::kSecurityNotSatisfied);  // read-only files
    if (apdu.p1 != 0x01) return statusOnly(sw::kRecordNotFound);
    if (apdu.data.size() != kPinBlockLength) return statusOnly(sw::kWrongLength);
    // The PIN can be changed only after a successful VERIFY in the same session. The session stays
    // verified after the change, and the next VERIFY compares with the new block.
    if (!pinVerified_) return statusOnly(sw::kSecurityNotSatisfied);
    profile_.pinBlock.assign(apdu.data.begin(), apdu.data.end());
    return statusOnly(sw::kOk);
}

Bytes Card::transaction(const CommandApdu& apdu) {
    if (apdu.data.empty()) return statusOnly(sw::kWrongLength);
    if (apdu.p1 != 0x10 || apdu.p2 != 0x80) return statusOnly(sw::kWrongP1P2);
    if (!applicationSelected_) return statusOnly(sw::kConditionsNotSatisfied);

    // Counted up before it is used, so a counter at 0 gives 00000001 in the first answer. The log
    // record below carries the same digits as the response.
    profile_.transactionCounter += 1;
    const Bytes icc = counterDigits(profile_.transactionCounter);
    const Bytes tac = computeTac(profile_.cardKey, apdu.data);
    // Keeps a copy of the whole message, since apdu.data only points into the caller's command.
    tacMessages_.emplace_back(apdu.data.begin(), apdu.data.end());

    // The new log record: card data, the head of the message, the TAC.
    Bytes logRecord = icc;
    const std::size_t head = std::min(apdu.data.size(), kLoggedMessageBytes);
    logRecord.insert(logRecord.end(), apdu.data.begin(), apdu.data.begin() + head);
    // Fills a message shorter than 18 bytes with zeros, so the TAC in the log starts at byte 8 +
    // 18 = 26 whatever the message length.
    logRecord.resize(icc.size() + kLoggedMessageBytes, 0x00);
    logRecord.insert(logRecord.end(), tac.begin(), tac.end());
    // Inserted at the front to keep the newest first; an eleventh record then pushes the oldest
    // off the end.
    profile_.log.insert(profile_.log.begin(), std::move(logRecord));
    if (profile_.log.size() > kMaxLogRecords) profile_.log.resize(kMaxLogRecords);

    // 1 byte not used, 8 bytes card data, TAC length 00 08 in BCD, the TAC.
    Bytes response{0x00};
    response.insert(response.end(), icc.begin(), icc.end());
    // The host finds the length at bytes 9 and 10 and the TAC from byte 11, which is 1 + 8 + 2, so
    // no part ahead of the TAC may change its size.
    response.push_back(0x00);
    response.push_back(0x08);
    response.insert(response.end(), tac.begin(), tac.end());
    return withStatus(std::move(response), sw::kOk);
}

Bytes Card::randomNumber(const CommandApdu& apdu) {
    if (!apdu.data.empty() || !apdu.le) return statusOnly(sw::kWrongLength);
    if (apdu.p1 != 0x00 || apdu.p2 != 0x00) return statusOnly(sw::kWrongP1P2);
    // Le 00 asks for the card's own length, 8; any other Le for that many bytes.
    const std::size_t length = *apdu.le == 0 ? kRandomLength : *apdu.le;
    Bytes random(length);
    // RAND_bytes gives 1 only on success; otherwise the buffer is not sent and the host gets a
    // status word alone.
    if (RAND_bytes(random.data(), static_cast<int>(random.size())) != 1) {
        return statusOnly(sw::kConditionsNotSatisfied);
    }
    return withStatus(std::move(random), sw::kOk);
}

}  // namespace cardsim
