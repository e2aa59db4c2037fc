/*
 * Turns a layout id and the wide flag into a layout kind through RoomLayoutRules and keeps it in
 * kind_, where kind() reads it until the next build() replaces it.
 */
#include "features/meeting/widgets/room_layout_view.h"

#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/widgets/room_tiles.h"

namespace app {

RoomLayoutView::RoomLayoutView(RoomTiles& tiles, QWidget* parent) : QWidget(parent), tiles_(tiles) {}
RoomLayoutView::~RoomLayoutView() = default;
void RoomLayoutView::build(const MeetingRoomState&, const QString& layoutId, bool wide) {
    kind_ = RoomLayoutRules::layoutKind(layoutId, wide);
}
bool RoomLayoutView::showsSpinner() const { return false; }
void RoomLayoutView::resizeEvent(QResizeEvent*) {}
void RoomLayoutView::paintEvent(QPaintEvent*) {}
void RoomLayoutView::relayout() {}

}  // namespace app
