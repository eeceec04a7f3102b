// Everything the self-check can find, one row each: its verdict, what it
// means and what to do, in Traditional Chinese and in English. The checks
// only choose rows; the words live here. {subject} and {detail} stand for
// the line's subject (a reader, a browser) and detail (an ATR, a path, a
// code).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace webatm::selfcheck {

// Fail alone counts as a problem and turns the exit status to 1. A Note prints its advice like a
// Fail but leaves the result well, as for an empty reader beside one that holds a card.
enum class Verdict { Ok, Note, Fail };

// The numeric values are indexes into kFindings, so they must start at 0 and have no gaps. A new
// finding goes before Count, with its row at the same position in the table.
enum class Finding {
    Build,
    ServiceAnswers,
    // Chosen for the one status kNoService; any other nonzero service status becomes ServiceError,
    // whose advice is to restart, not to install.
    ServiceMissing,
    ServiceError,
    ReadersListed,
    ReadersNone,
    ReadersError,
    // A Note, because a machine may have several readers. If none of them holds a card,
    // NoCardAnywhere follows and makes the report fail.
    ReaderEmpty,
    CardAnswers,
    CardNoApplication,
    CardHeldElsewhere,
    CardUnreachable,
    NoCardAnywhere,
    ManifestFine,
    ManifestMissing,
    // Covers a file that cannot be opened, is not a JSON object, or carries another host name.
    ManifestUnreadable,
    ManifestHostMissing,
    // Judged last, after the host's path, so a manifest with both faults is reported as
    // ManifestHostMissing.
    ManifestOtherId,
    NoBrowser,
    DisplayUsable,
    DisplayNone,
    DisplayUnusable,
    FontInstalled,
    FontMissing,
    // Not a finding but the number of them, which sizes kFindings; it has no row and must not be
    // put in a report line.
    Count
};

// The texts are templates: filledIn() replaces {subject} and {detail} with the line's values. A
// check that picks a row must therefore fill in what the row's texts name; DisplayNone, for
// example, names neither and gets two empty strings.
struct FindingRow {
    Finding finding;
    std::string_view key;  // stable name, for support and tests
    Verdict verdict;
    std::string_view zh;
    std::string_view en;
    // reportText() tests this field alone to decide whether to print the advice line, so a row
    // with English advice but no Chinese would print none.
    std::string_view doZh;  // empty when nothing is to be done
    std::string_view doEn;
};

// The array size comes from Count, so a surplus row does not compile. A missing row does not fail
// by itself: the array would be filled up with zeroed rows, which findingsInOrder() then rejects.
// Both languages must use the same placeholders, which nothing checks.
inline constexpr std::array<FindingRow, static_cast<std::size_t>(Finding::Count)> kFindings = {{
    {Finding::Build, "build", Verdict::Ok,
     "卡片服務 {detail}，服務 {subject} 的網頁。", "Card service {detail}, serving the pages of {subject}.", "", ""},
    {Finding::ServiceAnswers, "pcscd", Verdict::Ok,
     "智慧卡服務 pcscd 有回應。", "The smart card service pcscd answers.", "", ""},
    {Finding::ServiceMissing, "pcscd-missing", Verdict::Fail,
     "智慧卡服務 pcscd 沒有執行（{detail}）。", "The smart card service pcscd is not running ({detail}).",
     "請安裝並啟動 pcscd：sudo apt-get install pcscd，然後 sudo systemctl start pcscd.socket。",
     "Install and start pcscd: sudo apt-get install pcscd, then sudo systemctl start pcscd.socket."},
    {Finding::ServiceError, "pcscd-error", Verdict::Fail,
     "智慧卡服務 pcscd 回應錯誤（{detail}）。", "The smart card service pcscd answered with an error ({detail}).",
     "請重新啟動 pcscd：sudo systemctl restart pcscd。", "Restart pcscd: sudo systemctl restart pcscd."},
    {Finding::ReadersListed, "readers", Verdict::Ok,
     "找到 {detail} 台讀卡機。", "{detail} card reader(s) found.", "", ""},
    {Finding::ReadersNone, "readers-none", Verdict::Fail,
     "找不到讀卡機（{detail}）。", "No card reader is found ({detail}).",
     "請接上讀卡機，或換一個 USB 插孔再試。", "Plug in your card reader, or try another USB port."},
    {Finding::ReadersError, "readers-error", Verdict::Fail,
     "無法列出讀卡機（{detail}）。", "The card readers cannot be listed ({detail}).",
     "請重新啟動 pcscd：sudo systemctl restart pcscd。", "Restart pcscd: sudo systemctl restart pcscd."},
    {Finding::ReaderEmpty, "reader-empty", Verdict::Note,
     "讀卡機「{subject}」中沒有卡片。", "No card is in the reader \"{subject}\".",
     "請將晶片金融卡插入讀卡機。", "Insert your chip card into the reader."},
    {Finding::CardAnswers, "card", Verdict::Ok,
     "讀卡機「{subject}」中的金融卡有回應（ATR {detail}）。",
     "The financial card in the reader \"{subject}\" answers (ATR {detail}).", "", ""},
    {Finding::CardNoApplication, "card-no-application", Verdict::Fail,
     "讀卡機「{subject}」中的卡片不是晶片金融卡（ATR {detail}）。",
     "The card in the reader \"{subject}\" is no chip financial card (ATR {detail}).",
     "請改插銀行發給您的晶片金融卡。", "Insert the chip financial card your bank gave you instead."},
    {Finding::CardHeldElsewhere, "card-held", Verdict::Fail,
     "讀卡機「{subject}」中的卡片正由另一個程式使用（{detail}）。",
     "The card in the reader \"{subject}\" is held by another program ({detail}).",
     "請關閉其他使用卡片的程式或網路 ATM 網頁，再將卡片拔出後重新插入。",
     "Close the other program or web ATM page that uses the card, then take the card out and put it back."},
    {Finding::CardUnreachable, "card-unreachable", Verdict::Fail,
     "無法讀取讀卡機「{subject}」中的卡片（{detail}）。",
     "The card in the reader \"{subject}\" cannot be read ({detail}).",
     "請將卡片拔出，確認晶片朝向正確後重新插入。", "Take the card out and put it back in, chip first and facing the right way."},
    {Finding::NoCardAnywhere, "no-card", Verdict::Fail,
     "沒有任何讀卡機中有晶片金融卡。", "No reader holds a chip financial card.",
     "請將晶片金融卡插入讀卡機。", "Insert your chip card into the reader."},
    {Finding::ManifestFine, "manifest", Verdict::Ok,
     "{subject} 可以找到卡片服務（{detail}）。", "{subject} finds the card service ({detail}).", "", ""},
    {Finding::ManifestMissing, "manifest-missing", Verdict::Fail,
     "{subject} 找不到卡片服務的設定檔（已找過 {detail}）。",
     "{subject} cannot find the card service's manifest (looked in {detail}).",
     "請重新安裝銀行提供的卡片服務套件。", "Install the card service package from your bank again."},
    {Finding::ManifestUnreadable, "manifest-unreadable", Verdict::Fail,
     "{subject} 的卡片服務設定檔無法讀取（{detail}）。", "{subject}'s card service manifest cannot be read ({detail}).",
     "請重新安裝銀行提供的卡片服務套件。", "Install the card service package from your bank again."},
    {Finding::ManifestHostMissing, "manifest-host-missing", Verdict::Fail,
     "{subject} 的設定檔指向不存在的卡片服務（{detail}）。",
     "{subject}'s manifest names a card service that is not there ({detail}).",
     "請重新安裝銀行提供的卡片服務套件。", "Install the card service package from your bank again."},
    {Finding::ManifestOtherId, "manifest-other-id", Verdict::Fail,
     "{subject} 的設定檔不允許本銀行的擴充功能（{detail}）。",
     "{subject}'s manifest does not allow this bank's extension ({detail}).",
     "已安裝的是另一個版本的卡片服務：請重新安裝銀行提供的套件。",
     "Another build of the card service is installed: install the package from your bank again."},
    {Finding::NoBrowser, "no-browser", Verdict::Note,
     "找不到支援的瀏覽器（Chromium、Google Chrome、Microsoft Edge、Firefox）。",
     "No supported browser is found (Chromium, Google Chrome, Microsoft Edge, Firefox).",
     "請安裝其中一種瀏覽器。", "Install one of them."},
    {Finding::DisplayUsable, "display", Verdict::Ok,
     "卡片服務的視窗可以顯示在 {detail}。", "The card service's windows can open on {detail}.", "", ""},
    {Finding::DisplayNone, "display-none", Verdict::Fail,
     "沒有可用的桌面顯示，卡片服務的視窗無法開啟。",
     "No desktop display is named: the card service's windows cannot open.",
     "請在桌面環境中執行瀏覽器（需要 DISPLAY 或 WAYLAND_DISPLAY）。",
     "Run the browser in your desktop session (DISPLAY or WAYLAND_DISPLAY must be set)."},
    {Finding::DisplayUnusable, "display-unusable", Verdict::Fail,
     "卡片服務的視窗無法在 {detail} 開啟。", "The card service's windows cannot open on {detail}.",
     "請重新安裝卡片服務套件（它需要 libgtk-3-0）並重新登入桌面。",
     "Install the card service package again (it needs libgtk-3-0) and log in to the desktop again."},
    {Finding::FontInstalled, "font", Verdict::Ok,
     "視窗的中文字型已安裝（{detail}）。", "The windows' Chinese font is installed ({detail}).", "", ""},
    {Finding::FontMissing, "font-missing", Verdict::Fail,
     "視窗的中文字型沒有安裝，視窗中的文字會無法顯示。",
     "The windows' Chinese font is not installed: their texts would not show.",
     "請安裝字型：sudo apt-get install fonts-wqy-microhei。", "Install the font: sudo apt-get install fonts-wqy-microhei."},
}};

// Runs at compile time through the static_assert below. If the last row were left out, index 23
// would hold a zeroed row whose finding is 0 (Build), and 0 != 23 stops the build. Two swapped
// rows are caught the same way, before rowOf() could return the wrong words.
constexpr bool findingsInOrder() {
    for (std::size_t i = 0; i < kFindings.size(); ++i) {
        if (static_cast<std::size_t>(kFindings[i].finding) != i) return false;
        // Advice is not required here, since an Ok row has nothing to put right.
        if (kFindings[i].key.empty() || kFindings[i].zh.empty() || kFindings[i].en.empty()) return false;
        // Whatever is wrong says what to do, in both languages.
        if (kFindings[i].verdict != Verdict::Ok && (kFindings[i].doZh.empty() || kFindings[i].doEn.empty())) {
            return false;
        }
    }
    return true;
}
static_assert(findingsInOrder(), "one whole row per finding, in the enum's order");

// A plain index without a search, correct because the assertion above ties each row's position to
// its enum value. There is no bounds check: the argument must be a real finding, not Count or a
// number cast from elsewhere.
constexpr const FindingRow& rowOf(Finding finding) { return kFindings[static_cast<std::size_t>(finding)]; }

}  // namespace webatm::selfcheck
