#include "features/meeting/pages/meeting_end_page.h"

namespace app {

MeetingEndPage::MeetingEndPage(engine::ProviderContainer* container, Summary summary,
                               QWidget* parent)
    : QWidget(parent), container_(container), summary_(std::move(summary)) {}

MeetingEndPage::~MeetingEndPage() = default;

void MeetingEndPage::setRecording(std::optional<RecordingModel> recording) {
    summary_.recording = std::move(recording);
}

void MeetingEndPage::setRecordingOpener(RecordingOpener opener) { opener_ = std::move(opener); }

bool MeetingEndPage::hasRecordingRow() const { return false; }

QString MeetingEndPage::durationText(qint64) { return {}; }

bool MeetingEndPage::showsRecording(const Summary&) { return false; }

void MeetingEndPage::refreshRecording() {}
void MeetingEndPage::backToList() {}
void MeetingEndPage::openRecording() {}

}  // namespace app
