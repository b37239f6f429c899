// The first run's offer of an edition in the user's language: never with the
// editions this build ships; with an edition for the system's language (a
// German system and a "DE" record brought by the test) the installer wizard
// shows the page, whose buttons go on, or download the edition from the test
// CA's HTTPS server and start it, which ends the wizard and this start.

#include "PreferencesTestSupport.h"
#include "app/program/startup/LApplicationsFolder.h"
#include "app/program/startup/LFirstRun.h"
#include "app/program/startup/LLanguageOfferPage.h"
#include "gui/GuiTestSupport.h"
#include "gui/framework/LCommands.h"
#include "gui/qt/LQtView.h"
#include "online/OnlineTestSupport.h"
#include "support/TempHome.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>

using namespace quorin::test;

namespace {

// The edition records the tests hand to the offer page in place of the shipped ones. A record is
// looked up by its capitalised code. "RU" is listed here, yet a Russian system gets no offer, so a
// listed record alone does not make an offer.
const std::vector<LEditionRecord> kGermanEdition = {
    {"EN", "1.84", "https://www.oxbelsoftware.com/quorin/quorinmaci.zip", nullptr},
    {"DE", "3.10", "https://www.oxbelsoftware.com/de/quorin/quorinmaci.zip", nullptr},
    {"JP", "2.50", "https://www.oxbelsoftware.com/jp/quorin/quorinmaci.zip", nullptr},
    {"RU", "2.50", "https://www.oxbelsoftware.com/ru/quorin/quorinmaci.zip", nullptr},
};

class LanguageOfferTest : public TempHomeTest
{
protected:
    // Each test starts with no locale variables set, so the system language comes only from what
    // the test sets. An empty saved value stands for an unset variable.
    void SetUp() override
    {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value != nullptr ? value : "");
            unsetenv(name);
        }
        unsetenv("QUORIN_SITE");
    }
    // Restores the saved locale variables; one that was saved empty is restored as unset. Passing
    // nullptr to LSetEditionRecords removes any kGermanEdition set by a test, so it does not reach
    // the next test.
    void TearDown() override
    {
        for (const auto& [name, value] : saved_)
            value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
        LSetEditionRecords(nullptr);
    }
    // Pairs of variable name and prior value; an empty value means the variable was unset.
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Runs the first run, watching for the installer wizard: what it showed,
// then the page's command.
struct WizardWatch
{
    bool shown = false;
    std::string title;
    std::string question;
    // Starts true, so a run in which the page never appears leaves it true; only a page actually
    // seen can turn it false.
    bool cancelShown = true;
    bool nextShown = true;
    // What LFirstRunStep returned. It is true when the user went on with this edition and false
    // when the downloaded edition ran in its place.
    bool firstRunAnswer = false;

    // A 50 ms timer polls for the modal wizard while LFirstRunStep runs. It only fires because the
    // wizard's modal loop pumps Qt events. The shown flag makes it act on the language page only
    // once.
    void Run(int command)
    {
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* wizard = dynamic_cast<LWizard*>(LGetWindowFromView(LGetModalWindowView()));
            if (wizard == nullptr)
                return;
            auto* page = dynamic_cast<LLanguageOfferPage*>(wizard->GetCurrentPage());
            if (page == nullptr || shown)
                return;
            shown = true;
            // Buffer that GetStaticText fills; its return value is copied into question before the
            // buffer goes out of scope.
            char text[260];
            title = LQtWidget(wizard->GetView())->window()->windowTitle().toStdString();
            question = page->GetStaticText(LLanguageOfferPage::kQuestion, text);
            cancelShown = wizard->IsControlVisible(kCommandCancel);
            nextShown = wizard->IsControlVisible(kCommandOK);
            page->OnCommand(command, 0);
            // After a download that fails, the page stays open. Sending kContinue then ends the
            // wizard, so LFirstRunStep returns instead of waiting on the page forever.
            if (wizard->IsWindow() && command != LLanguageOfferPage::kContinue)
                page->OnCommand(LLanguageOfferPage::kContinue, 0);
        });
        timer.start(50);
        firstRunAnswer = LFirstRunStep();
        timer.stop();
    }
};

} // namespace

// The fr case shows that LC_ALL wins over LANG. "C", "POSIX" and no variable at all fall back to
// "en". LC_MESSAGES stays unset from SetUp.
TEST_F(LanguageOfferTest, TheSystemLanguageComesFromTheLocaleVariables)
{
    struct Case
    {
        const char* lcAll;
        const char* lang;
        const char* code;
    } cases[] = {
        {nullptr, "de_DE.UTF-8", "de"}, {nullptr, "ja_JP.UTF-8", "ja"}, {"fr_FR.UTF-8", "de_DE.UTF-8", "fr"},
        {nullptr, "C.UTF-8", "en"},     {nullptr, "POSIX", "en"},       {nullptr, nullptr, "en"},
    };
    for (const Case& c : cases) {
        c.lcAll != nullptr ? setenv("LC_ALL", c.lcAll, 1) : unsetenv("LC_ALL");
        c.lang != nullptr ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
        EXPECT_EQ(LSystemLanguageCode(), c.code) << (c.lang != nullptr ? c.lang : "(none)");
    }
}

// The shipped records never make an offer. With kGermanEdition, "ja" finds the "JP" record,
// English is never offered, "ru" is left out although listed, and "it" has no record.
TEST_F(LanguageOfferTest, AnOfferNeedsARecordForTheSystemLanguage)
{
    struct Case
    {
        const char* lang;
        bool shipped;
        bool offered;
        const char* version;
    } cases[] = {
        {"de_DE.UTF-8", true, false, ""},
        {"en_US.UTF-8", true, false, ""},
        {"fr_FR.UTF-8", true, false, ""},
        {"de_DE.UTF-8", false, true, "3.10"}, // the record's code in capitals matches
        {"ja_JP.UTF-8", false, true, "2.50"}, // "ja" is looked up as "jp"
        {"en_GB.UTF-8", false, false, ""},    // English is never offered
        {"ru_RU.UTF-8", false, false, ""},    // nor the languages left out
        {"it_IT.UTF-8", false, false, ""},    // no record
    };
    for (const Case& c : cases) {
        setenv("LANG", c.lang, 1);
        // LANG is set before the page is built, and HasOffer is asked of that page.
        LLanguageOfferPage page(c.shipped ? LShippedEditionRecords() : kGermanEdition);
        EXPECT_EQ(page.HasOffer(), c.offered) << c.lang << (c.shipped ? " (shipped)" : "");
        if (page.HasOffer()) {
            EXPECT_STREQ(page.Offer()->version, c.version);
        }
    }
    setenv("LANG", "de_DE.UTF-8", 1);
    LLanguageOfferPage german(kGermanEdition);
    ASSERT_TRUE(german.HasOffer());
    // The record's code is "DE", but the texts chosen for it carry the lower-case "de".
    EXPECT_STREQ(german.Texts()->code, "de");

    // The English texts are the ones given for the shipped record.
    const LLanguageOfferTexts* english = LFindLanguageOfferTexts("EN");
    ASSERT_NE(english, nullptr);
    EXPECT_STREQ(english->question, "Would you like to download and install the English version of Quorin?");
    EXPECT_STREQ(english->downloadButton, "Download and install in English (v %s)");
    EXPECT_STREQ(english->progressTitle, "Downloading Installer");
    EXPECT_STREQ(english->progressStatus, "Downloading English installer");
    // Text sets are looked up here by lower-case codes, while "EN" above is looked up in capitals.
    for (const char* code : {"cn", "de", "es", "fr", "it", "jp", "ko", "nl", "ru"})
        EXPECT_NE(LFindLanguageOfferTexts(code), nullptr) << code;
}

TEST_F(LanguageOfferTest, AGermanSystemSeesThePageInTheFirstRunWizard)
{
    GuiApp();
    setenv("LANG", "de_DE.UTF-8", 1);
    LSetEditionRecords(&kGermanEdition);
    WizardWatch watch;
    watch.Run(LLanguageOfferPage::kContinue);
    EXPECT_TRUE(watch.shown) << "the wizard did not show the page";
    // The title carries v 3.00, not the offered edition's 3.10.
    EXPECT_EQ(watch.title, "Installing Quorin v 3.00");
    EXPECT_EQ(watch.question, "Möchten Sie die deutsche Version von Quorin herunterladen und installieren?");
    EXPECT_FALSE(watch.cancelShown);
    EXPECT_FALSE(watch.nextShown);
    EXPECT_TRUE(watch.firstRunAnswer);
}

// Executable paths handed to the relaunch hook, in call order; cleared in each download test's
// SetUp.
std::vector<std::string> gRelaunched;

// Stands in for starting the downloaded edition. It only records the path, ignores the second
// argument and returns 1.
int RecordRelaunch(const char* executable, const char*)
{
    gRelaunched.push_back(executable);
    return 1;
}

// The maker's site on the test CA's HTTPS server; the edition's archive is
// served only when given.
class LanguageOfferDownloadTest : public LanguageOfferTest
{
protected:
    // Skips without unzip, since the edition arrives as a zip archive. The relaunch hook is
    // replaced last, so no real process is started.
    void SetUp() override
    {
        LanguageOfferTest::SetUp();
        if (!HaveTool("unzip"))
            GTEST_SKIP() << "unzip is needed (tools/install-deps.sh)";
        ASSERT_TRUE(site_.CertificatesMade()) << "openssl could not make the test certificates";
        GuiApp();
        setenv("LANG", "de_DE.UTF-8", 1);
        LSetEditionRecords(&kGermanEdition);
        gRelaunched.clear();
        LSetRelaunchForTesting(RecordRelaunch);
    }
    // The hook is removed and QUORIN_SITE unset before the base TearDown restores the locale
    // variables and records.
    void TearDown() override
    {
        LSetRelaunchForTesting(nullptr);
        unsetenv("QUORIN_SITE");
        LanguageOfferTest::TearDown();
    }

    // With archive false, the zip's path is never registered on the site, so the download fails.
    // The archive holds quorin/quorin, a shell script that prints German.
    void Serve(bool archive)
    {
        if (archive) {
            ASSERT_NO_FATAL_FAILURE(
                site_.Serve("/de/quorin/quorinmaci.zip", {"quorin/quorin=#!/bin/sh\necho German\n"}));
        }
        ASSERT_NO_FATAL_FAILURE(site_.Start(server_));
    }

    TempDir dir_;
    // dir_ is declared before site_, so it is built first; site_ takes its path at construction.
    TestSite site_{dir_.Path()};
    TestServer server_;
};

// A successful download shows no box and relaunches exactly once, with the unpacked script.
// Running that script prints German, and the first run answers false.
TEST_F(LanguageOfferDownloadTest, TheDownloadButtonStartsTheEditionAndEndsThisStart)
{
    ASSERT_NO_FATAL_FAILURE(Serve(true));
    BoxAnswerer boxes;
    WizardWatch watch;
    watch.Run(LLanguageOfferPage::kDownload);
    EXPECT_TRUE(watch.shown);
    EXPECT_TRUE(boxes.Seen().empty()) << boxes.Last();
    ASSERT_EQ(gRelaunched.size(), 1u);
    EXPECT_EQ(CaptureCommand(Quote(gRelaunched[0])), "German\n");
    // 14 is the length of "/quorin/quorin", so this compares the path's tail.
    EXPECT_EQ(gRelaunched[0].substr(gRelaunched[0].size() - 14), "/quorin/quorin");
    // The edition runs in place of this start.
    EXPECT_FALSE(watch.firstRunAnswer);
}

// A failed download tells the user in English and leaves the page open. The progress window still
// shows its German title and status while it is up.
TEST_F(LanguageOfferDownloadTest, ADownloadThatDoesNotComeSaysSoAndThePageStays)
{
    ASSERT_NO_FATAL_FAILURE(Serve(false));
    // The progress window, seen while it tells of the failure.
    std::set<std::string> titles, lines;
    // Every 5 ms, collects the titles and label texts of each visible top-level window, so the
    // short-lived progress window is caught before it closes.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            titles.insert(window->windowTitle().toStdString());
            for (QLabel* label : window->findChildren<QLabel*>())
                lines.insert(label->text().toStdString());
        }
    });
    look.start(5);
    BoxAnswerer boxes;
    WizardWatch watch;
    watch.Run(LLanguageOfferPage::kDownload);
    look.stop();
    EXPECT_TRUE(watch.shown);
    // Only the failure box is seen; the progress window's German texts are checked through titles
    // and lines instead.
    EXPECT_EQ(boxes.Seen(), std::vector<std::string>{"The installer could not be downloaded."});
    EXPECT_EQ(titles.count("Installationsprogramm wird geladen"), 1u);
    EXPECT_EQ(lines.count("Deutsches Installationsprogramm wird geladen"), 1u);
    EXPECT_TRUE(gRelaunched.empty());
    // The user went on from the page with this edition.
    EXPECT_TRUE(watch.firstRunAnswer);
}

// No LSetEditionRecords call here, so the shipped records apply. A fresh TempHome makes every loop
// a first run, and no language, German or Japanese included, shows the page.
TEST_F(LanguageOfferTest, WithTheShippedEditionsTheFirstRunNeverShowsIt)
{
    GuiApp();
    for (const char* lang : {"de_DE.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8", "fr_FR.UTF-8"}) {
        quorin::test::TempHome fresh; // each start is a new installation
        setenv("LANG", lang, 1);
        WizardWatch watch;
        watch.Run(LLanguageOfferPage::kContinue);
        EXPECT_FALSE(watch.shown) << lang;
        EXPECT_TRUE(watch.firstRunAnswer) << lang;
    }
}
