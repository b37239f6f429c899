#pragma once
// The first run's offer of an edition of the program in the user's language:
// a wizard page shown only when an edition record matches the system
// language. Its first button downloads the edition over verified HTTPS and
// starts it (LDownloadEdition), which ends the installer wizard; the second
// goes on installing this edition.

#include "gui/framework/LPropertySheet.h"

#include <string>
#include <vector>

struct LEditionRecord
{
    const char* code;    // language code as the maker's site names it ("EN", "DE", "JP")
    const char* version; // the edition's version text
    const char* firstAddress;
    const char* secondAddress;
};

// The edition records this build ships (one: "EN", which the offer never
// selects, since an English system is offered nothing).
const std::vector<LEditionRecord>& LShippedEditionRecords();
// The records the first run consults: the shipped ones unless replaced (tests).
const std::vector<LEditionRecord>& LEditionRecords();
void LSetEditionRecords(const std::vector<LEditionRecord>* records);

// The two-letter language code of the user's locale (LC_ALL, LC_MESSAGES,
// then LANG), lower case; "en" when none is found.
std::string LSystemLanguageCode();

// The texts of the offer for a language code: the question, the download
// button ("%s" for the version), the progress title and status line.
struct LLanguageOfferTexts
{
    const char* code;
    const char* question;
    const char* downloadButton;
    const char* progressTitle;
    const char* progressStatus;
};
const LLanguageOfferTexts* LFindLanguageOfferTexts(const char* code);

class LLanguageOfferPage : public LWizardPage
{
public:
    enum Control : int { kQuestion = 1001, kDownload = 1002, kContinue = 1003 };

    // Reads the system language and takes the matching record, if any.
    explicit LLanguageOfferPage(const std::vector<LEditionRecord>& records = LEditionRecords());
    // The installer wizard adds the page only when true.
    bool HasOffer() const { return offer_ != nullptr; }
    const LEditionRecord* Offer() const { return offer_; }
    const LLanguageOfferTexts* Texts() const { return texts_; }
    bool Used() const { return used_; }
    // The download button started the edition.
    bool EditionStarted() const { return editionStarted_; }

    void OnCreate() override;
    void OnSize(int x, int y, int w, int h) override;
    void OnPageShown() override;
    void OnLeave() override;
    void OnCommand(int command, int extra) override;

private:
    // Downloads the offered edition under the progress window and starts
    // it; true when it started.
    bool DownloadAndStart();

    const LEditionRecord* offer_ = nullptr;
    const LLanguageOfferTexts* texts_ = nullptr;
    std::string language_;
    bool used_ = false;
    bool editionStarted_ = false;
};

enum class LLanguageOffer {
    kNotShown,       // no edition for the system language
    kShown,          // the user went on with this edition
    kEditionStarted, // the edition in the user's language runs now
};

// The installer wizard of the first run ("Installing Quorin v 3.00") with the
// page "Language Selection", run only when the page has an offer for the
// system language.
LLanguageOffer LRunLanguageOfferWizard(const std::vector<LEditionRecord>& records = LEditionRecords());
