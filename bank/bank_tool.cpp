// webatm-bank's commands: option parsing, key choice and the verdict lines.
#include "bank/bank_tool.h"

#include <fstream>
#include <map>
#include <optional>
#include <ostream>

#include "bank/bank_mac.h"

namespace webatm::bank {
namespace {

constexpr char kUsage[] =
    "usage: webatm-bank mac --tac TEXT [--data TEXT] [--key-file FILE]\n"
    "       webatm-bank verify --tac TEXT [--data TEXT] --mac HEX [--key-file FILE]\n"
    "       webatm-bank answer --random HEX16 [--key-file FILE]\n";

using Options = std::map<std::string, std::string>;

// The card gives 8 random bytes, written as hexadecimal digits.
constexpr std::size_t kRandomDigits = 16;

// "--name value" pairs; nothing when an option is unknown, repeated or has no value.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::ostream& err) {
    static const char* const kKnown[] = {"--tac", "--data", "--mac", "--random", "--key-file"};
    Options options;
    for (std::size_t i = 1; i < args.size(); i += 2) {
        const std::string& name = args[i];
        bool known = false;
        for (const char* k : kKnown) known = known || name == k;
        if (!known || i + 1 >= args.size() || options.count(name)) {
            err << "webatm-bank: bad or repeated option " << name << "\n" << kUsage;
            return std::nullopt;
        }
        options[name] = args[i + 1];
    }
    return options;
}

// The key from --key-file (the secret stays off the command line, where
// every user of the machine could read it), or this build's key.
std::optional<MacKey> ChooseKey(const Options& options, std::ostream& err) {
    auto file = options.find("--key-file");
    if (file == options.end()) return BuildKey();
    std::ifstream in(file->second);
    std::string line;
    if (!in || !std::getline(in, line)) {
        err << "webatm-bank: cannot read the key file " << file->second << "\n";
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::optional<MacKey> key = KeyFromText(line);
    if (!key) err << "webatm-bank: the key file's first line must hold exactly 16 characters\n";
    return key;
}

bool Require(const Options& options, const char* name, std::ostream& err) {
    if (options.count(name)) return true;
    err << "webatm-bank: " << name << " is required\n" << kUsage;
    return false;
}

std::string Get(const Options& options, const char* name) {
    auto found = options.find(name);
    return found == options.end() ? std::string() : found->second;
}

// An empty random number, or a TAC and data both empty, would be answered
// with an empty "MAC" that proves nothing.
bool NotEmpty(const std::string& value, const char* emptyWhat, std::ostream& err) {
    if (!value.empty()) return true;
    err << "webatm-bank: " << emptyWhat << ": there is nothing to seal\n" << kUsage;
    return false;
}

// The card's random number as GenRandomNumber gives it: 16 hexadecimal
// digits (upper case). Anything else is refused: answering any text would
// give the MAC of any TAC and data, which is what verify trusts.
bool CardRandomNumber(const std::string& value, std::ostream& err) {
    bool digits = value.size() == kRandomDigits;
    for (char c : value) digits = digits && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
    if (digits) return true;
    err << "webatm-bank: --random must be the card's random number: " << kRandomDigits
        << " hexadecimal digits 0-9 A-F\n" << kUsage;
    return false;
}

int PrintMac(const std::optional<std::string>& mac, std::ostream& out, std::ostream& err) {
    if (!mac) {
        err << "webatm-bank: input too long: at most " << kMaxMacInput << " characters can be sealed\n";
        return kExitUsage;
    }
    out << *mac << "\n";
    return kExitOk;
}

}  // namespace

int RunBankTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return kExitUsage;
    }
    const std::string& command = args[0];
    if (command != "mac" && command != "verify" && command != "answer") {
        err << "webatm-bank: unknown command " << command << "\n" << kUsage;
        return kExitUsage;
    }
    std::optional<Options> options = ParseOptions(args, err);
    if (!options) return kExitUsage;
    std::optional<MacKey> key = ChooseKey(*options, err);
    if (!key) return kExitUsage;

    if (command == "answer") {
        if (!Require(*options, "--random", err)) return kExitUsage;
        const std::string random = Get(*options, "--random");
        if (!NotEmpty(random, "--random is empty", err) || !CardRandomNumber(random, err)) return kExitUsage;
        return PrintMac(AnswerRandom(*key, random), out, err);
    }
    if (!Require(*options, "--tac", err)) return kExitUsage;
    const std::string tac = Get(*options, "--tac");
    const std::string data = Get(*options, "--data");
    if (command == "mac") {
        if (!NotEmpty(tac + data, "--tac and --data are empty", err)) return kExitUsage;
        return PrintMac(ComputeMac(*key, tac, data), out, err);
    }

    if (!Require(*options, "--mac", err)) return kExitUsage;
    if (VerifyMac(*key, tac, data, Get(*options, "--mac"))) {
        out << "MAC verified: it seals this TAC and data under the shared key\n";
        return kExitOk;
    }
    out << "MAC refused: it does not seal this TAC and data under the shared key\n";
    return kExitRefused;
}

}  // namespace webatm::bank
