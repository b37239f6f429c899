#include "app/program/DesktopOpenTexts.h"

#include "foundation/log/LLog.h"
#include "foundation/process/LDesktopOpen.h"

namespace {

std::string Logged(std::string text)
{
    LLogWarning(text.c_str());
    return text;
}

std::string Reason()
{
    const std::string why = LDesktopOpenFailure();
    return why.empty() ? "the desktop did not take the request" : why;
}

} // namespace

std::string CannotOpenFolderText(const char* folder)
{
    return Logged("The folder \"" + std::string(folder != nullptr ? folder : "") +
                  "\" could not be opened: " + Reason() + ".");
}

std::string CannotOpenPageText()
{
    return Logged("The web page could not be opened: " + Reason() + ".");
}
