/*
 * Decides whether to offer the program's edition in the user's language, and runs that offer as a
 * one-page wizard. The page's constructor reads the locale's language code, maps it to the code
 * the edition records use, and keeps the first matching record only if offer texts exist for it.
 * LRunLanguageOfferWizard shows the wizard only when HasOffer is true. The download button runs a
 * progress dialog that fetches the edition and relaunches into it. On success the page sets
 * editionStarted_ and cancels the wizard, which the function reports as kEditionStarted.
 */
#include "app/program/startup/LLanguageOfferPage.h"

#include "app/program/startup/LApplicationsFolder.h"
#include "gui/controls/LCommandLinkButton.h"
#include "gui/framework/LCommands.h"
#include "gui/framework/LProgressDialog.h"
#include "online/LEditionDownload.h"
#include "online/LOnlineSite.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Null means the shipped records. A pointer set through LSetEditionRecords is not owned, so its
// vector must outlive every later call of LEditionRecords.
const std::vector<LEditionRecord>* gRecords = nullptr;

// Languages whose users are offered nothing.
const char* const kNoOffer[] = {"ru", "pt", "zh"};

// Matched case-insensitively against a record's code. Each downloadButton text holds one %s, which
// OnCreate fills with the record's version.
const LLanguageOfferTexts kOfferTexts[] = {
    {"en", "Would you like to download and install the English version of Quorin?",
     "Download and install in English (v %s)", "Downloading Installer", "Downloading English installer"},
    {"cn", "您想下载并安装中文版 Quorin 吗？", "下载并安装中文版 (v %s)", "正在下载安装程序",
     "正在下载中文安装程序"},
    {"de", "Möchten Sie die deutsche Version von Quorin herunterladen und installieren?",
     "Auf Deutsch herunterladen und installieren (v %s)", "Installationsprogramm wird geladen",
     "Deutsches Installationsprogramm wird geladen"},
    {"es", "¿Desea descargar e instalar la versión en español de Quorin?",
     "Descargar e instalar en español (v %s)", "Descargando el instalador",
     "Descargando el instalador en español"},
    {"fr", "Voulez-vous télécharger et installer la version française de Quorin ?",
     "Télécharger et installer en français (v %s)", "Téléchargement du programme d'installation",
     "Téléchargement du programme d'installation français"},
    {"it", "Vuoi scaricare e installare la versione italiana di Quorin?",
     "Scarica e installa in italiano (v %s)", "Download del programma di installazione",
     "Download del programma di installazione italiano"},
    {"jp", "日本語版の Quorin をダウンロードしてインストールしますか？",
     "日本語版をダウンロードしてインストール (v %s)", "インストーラをダウンロードしています",
     "日本語版インストーラをダウンロードしています"},
    {"ko", "한국어판 Quorin을 다운로드하여 설치하시겠습니까?", "한국어판 다운로드 및 설치 (v %s)",
     "설치 프로그램 다운로드 중", "한국어 설치 프로그램 다운로드 중"},
    {"nl", "Wilt u de Nederlandse versie van Quorin downloaden en installeren?",
     "Downloaden en installeren in het Nederlands (v %s)", "Installatieprogramma downloaden",
     "Nederlands installatieprogramma downloaden"},
    {"ru", "Хотите загрузить и установить русскую версию Quorin?", "Загрузить и установить на русском (v %s)",
     "Загрузка установщика", "Загрузка русского установщика"},
};

// Turns a locale code into the code the records and offer texts use, such as "ja" into "jp". Any
// code not listed passes through unchanged.
std::string MappedCode(const std::string& code)
{
    if (code == "ja")
        return "jp";
    if (code == "zh")
        return "cn";
    return code;
}

// Rounds a size in character units to whole pixels. For example, 0.94 units at 16 px gives 15.04 +
// 0.5, which truncates to 15.
int Units(double units, float unitPx)
{
    return static_cast<int>(units * unitPx + 0.5);
}

} // namespace

const std::vector<LEditionRecord>& LShippedEditionRecords()
{
    // The strings are static so that the c_str pointers kept in the record stay valid for the
    // program's whole life.
    static const std::string first = std::string(kQuorinSite) + "/quorin/quorinmaci.zip";
    static const std::string second = std::string(kQuorinSite) + "/components/quorinmaci.zip";
    static const std::vector<LEditionRecord> records = {{"EN", "1.84", first.c_str(), second.c_str()}};
    return records;
}

const std::vector<LEditionRecord>& LEditionRecords()
{
    return gRecords != nullptr ? *gRecords : LShippedEditionRecords();
}

void LSetEditionRecords(const std::vector<LEditionRecord>* records)
{
    gRecords = records;
}

std::string LSystemLanguageCode()
{
    // The first variable set decides, as for the C library's messages.
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            locale = value;
            break;
        }
    }
    // Takes at most three leading letters, lowered. "de_DE.UTF-8" gives "de", because the '_'
    // stops the loop. "fil_PH" gives "fil", which fails the two-letter test and yields "en". "C"
    // gives "c", and "POSIX" gives "pos"; both also yield "en".
    std::string code;
    for (const char* c = locale;
         c != nullptr && std::isalpha(static_cast<unsigned char>(*c)) && code.size() < 3; ++c)
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    if (code.size() != 2 || code == "c")
        return "en";
    return code;
}

const LLanguageOfferTexts* LFindLanguageOfferTexts(const char* code)
{
    // The null test sits inside the loop, so a null code finds no row and returns null.
    for (const LLanguageOfferTexts& row : kOfferTexts)
        if (code != nullptr && strcasecmp(row.code, code) == 0)
            return &row;
    return nullptr;
}

LLanguageOfferPage::LLanguageOfferPage(const std::vector<LEditionRecord>& records)
{
    language_ = LSystemLanguageCode();
    if (language_ == "en")
        return;
    for (const char* excluded : kNoOffer)
        if (language_ == excluded)
            return;
    const std::string mapped = MappedCode(language_);
    for (const LEditionRecord& record : records) {
        // The first matching record decides, even when it has no texts; later records with the
        // same code are never tried.
        if (record.code != nullptr && strcasecmp(record.code, mapped.c_str()) == 0) {
            texts_ = LFindLanguageOfferTexts(record.code);
            // An edition without texts to offer it with is not offered.
            if (texts_ != nullptr)
                offer_ = &record;
            return;
        }
    }
}

namespace {

// The download under its progress window: the offer's progress title, its
// status line, the bar the fetch moves.
class LEditionDownloadTask : public LProgressDialog
{
public:
    // The record is held by reference, so it must outlive the task.
    LEditionDownloadTask(const LEditionRecord& record, const LLanguageOfferTexts& texts)
        : LProgressDialog(texts.progressTitle), record_(record), status_(texts.progressStatus)
    {
    }
    int64_t Process() override
    {
        MessageLevel(status_, 0);
        // The callback relaunches the downloaded executable; it reports success only when the
        // relaunch returns 1. DownloadAndStart counts the download as started only when this
        // result is 0.
        result =
            LDownloadEdition(this, record_.firstAddress, record_.secondAddress, [](const char* executable) {
                return LRelaunchApplication(executable, nullptr) == 1;
            });
        return result;
    }

    int result = 2; // stays when no window could be made to run it

private:
    const LEditionRecord& record_;
    const char* status_;
};

} // namespace

bool LLanguageOfferPage::DownloadAndStart()
{
    if (offer_ == nullptr)
        return false;
    // Success requires Process to have stored 0. If it never ran, result keeps its initial 2 and
    // false is returned.
    LEditionDownloadTask task(*offer_, *texts_);
    task.Run(GetView());
    return task.result == 0;
}

void LLanguageOfferPage::OnCreate()
{
    if (offer_ == nullptr)
        return;
    AddStaticText(kQuestion, texts_->question);
    char download[300];
    // The version is placed in the button title; snprintf cuts a title longer than 299 bytes.
    std::snprintf(download, sizeof download, texts_->downloadButton, offer_->version);
    LCreateCommandLinkButton(this, kDownload, download, nullptr);
    LCreateCommandLinkButton(this, kContinue, "Continue installing English (v 3.00)", nullptr);
}

void LLanguageOfferPage::OnSize(int x, int y, int w, int h)
{
    (void)x, (void)y, (void)h;
    if (offer_ == nullptr)
        return;
    const float cw = CharWidthPx();
    const float ch = CharHeightPx();
    const int side = Units(2, cw);
    // The width is at least 1 px, even when the page is narrower than its two side margins.
    const int width = std::max(1, w - 2 * side);
    int top = Units(0.94, ch);
    // The question gets the height its text needs at this width, but never less than one line of
    // 1.23 character heights.
    const int questionH = std::max(GetControlTextHeight(kQuestion, texts_->question, width), Units(1.23, ch));
    SetControlRect(kQuestion, side, top, width, questionH);
    top += questionH + Units(0.94, ch);
    // Each button is at least as high as its title and note need.
    for (int id : {kDownload, kContinue}) {
        int preferredW = 0, preferredH = 0;
        LGetCommandLinkButtonSize(this, id, &preferredW, &preferredH);
        // Each button is at least two such lines high.
        const int buttonH = std::max(2 * Units(1.23, ch), preferredH);
        SetControlRect(id, side, top, width, buttonH);
        top += buttonH + Units(0.59, ch);
    }
    // Disabling the close button, together with OnPageShown hiding Cancel, Next and Finish, leaves
    // the page's two buttons as the only ways on.
    if (LWizard* wizard = GetWizard())
        wizard->EnableCloseButton(false);
}

void LLanguageOfferPage::OnPageShown()
{
    // The page's own buttons are the only ways on.
    ShowCancel(false);
    ShowNext(false);
    if (LWizard* wizard = GetWizard())
        wizard->ShowControl(kCommandFinish, false);
}

void LLanguageOfferPage::OnLeave()
{
    ShowCancel(true);
    ShowNext(true);
}

void LLanguageOfferPage::OnCommand(int command, int extra)
{
    switch (command) {
    case kContinue:
        EnableNext(true);
        if (LWizard* wizard = GetWizard())
            wizard->GoNext();
        return;
    case kDownload:
        // This is set even when the download fails.
        used_ = true;
        // Started, the edition takes over: the installer wizard ends, and so
        // does this start of the program. Otherwise the page stays, so the
        // user can go on with this edition.
        if (DownloadAndStart()) {
            editionStarted_ = true;
            if (LWizard* wizard = GetWizard())
                wizard->SendCommand(kCommandCancel);
        }
        return;
    default:
        LWizardPage::OnCommand(command, extra);
    }
}

LLanguageOffer LRunLanguageOfferWizard(const std::vector<LEditionRecord>& records)
{
    LLanguageOfferPage page(records);
    // Without an offer, no wizard window is made at all.
    if (!page.HasOffer())
        return LLanguageOffer::kNotShown;
    LWizard wizard;
    wizard.AddPage(&page, "Language Selection", "", 325, 166, false);
    wizard.DoModal(nullptr, "Installing Quorin v 3.00");
    // A wizard closed any other way than through a started edition, including by the Continue
    // button, reports kShown.
    return page.EditionStarted() ? LLanguageOffer::kEditionStarted : LLanguageOffer::kShown;
}
