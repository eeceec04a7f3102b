#include "card/transaction_confirmation.h"

#include <string_view>

#include "card/card_state.h"
#include "ui/ConfirmDlg.h"

namespace webatm {

namespace {

constexpr int kConfirmed = 1;
constexpr std::size_t kBankCodeLength = 3;

// A bank code and an account as the window shows them: the first three
// characters of the code (what it has, if shorter), "/", the account.
using ShownAccount = FixedText<100>;

ShownAccount shownAccount(const Text& bankCode, const Text& account) {
    ShownAccount shown(bankCode.view().substr(0, kBankCodeLength));
    shown.append("/");
    shown.append(account.view());
    return shown;
}

}  // namespace

Confirmation transferConfirmation() {
    // The window holds its texts by reference: these live until runModal returns.
    const ShownAccount outgoing = shownAccount(g_card.issueNo, g_card.Account);
    const ShownAccount incoming = shownAccount(g_card.AcceptNo, g_card.ImprtAccnt);

    ui::ConfirmDlg window;
    window.settitleMsg("交易內容確認");
    window.setfield1Msg("");
    window.setfield3Msg("轉 出 帳 號");
    window.setfield4Msg(outgoing.c_str());
    window.setfield5Msg("");
    window.setfield7Msg("轉 入 帳 號");
    window.setfield8Msg(incoming.c_str());
    window.setfield9Msg("金 \u3000 \u3000 額");
    window.setfield10Msg(g_card.money2.c_str());
    const int shown = window.runModal();
    if (shown == ui::kConfirmCannotOpen) return Confirmation::CannotOpen;
    return shown == kConfirmed ? Confirmation::Confirmed : Confirmation::Refused;
}

}  // namespace webatm
