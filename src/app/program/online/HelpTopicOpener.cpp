#include "app/program/online/HelpTopicOpener.h"

#include "app/program/online/PageOpener.h"
#include "gui/framework/LHelpTopicOpener.h"
#include "online/LHelpTopics.h"

namespace {

void OpenTopic(const char* topic)
{
    // A topic that names no page (the window layer's "" for none) opens
    // nothing and is no failure to tell.
    if (!LShowHelpTopic(topic) && !LResolveHelpTopic(topic).empty())
        LTellPageNotOpened(nullptr);
}

} // namespace

void LInstallHelpTopicOpener()
{
    LSetHelpTopicOpener(&OpenTopic);
}
