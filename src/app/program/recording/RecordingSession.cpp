/*
 * Runs the session window modally over its parent and passes changes of the list's total to every
 * session window that is up.
 */
#include "app/program/recording/RecordingSession.h"

#include "app/program/recording/RecordingSessionDialog.h"
#include "gui/framework/LCommandRouting.h"

void LRunRecordingSession(LWindow* parent, ProcessQueueWorker& worker)
{
    // Without a parent the dialog has no main view, so its posts to the main window are dropped.
    RecordingSessionDialog dialog(parent != nullptr ? parent->GetView() : nullptr, worker);
    if (!dialog.CreateFromTemplate(RecordingSessionDialog::Template()))
        return;
    dialog.DoModal(parent, LPlacementCenterOnParent);
}

void LTellSessionsOfListTotalChange(int64_t deltaMs)
{
    // The dynamic_cast skips handlers that are not session windows, and IsWindow skips a session
    // whose window is already gone.
    for (size_t i = 0; i < LIOSEventHandlerTableCount(); ++i)
        if (auto* session = dynamic_cast<RecordingSessionDialog*>(LIOSEventHandlerTableWindowAt(i));
            session != nullptr && session->IsWindow())
            session->TakeListTotalChange(deltaMs);
}
