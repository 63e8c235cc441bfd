#pragma once
// The pictures of the dialogs' trees and lists, drawn in code: folders
// (closed, open, the folder of tests in no folder), then one picture per
// kind of test; and the version-control state pictures.
#include "shared/ui/sidebar/image_list.h"

namespace qv::dialogs {

// 16 x 16, 30 pictures in the order the test dialog's tree indexes them:
// 0 open folder, 1 closed folder, 3 the folder of tests in no folder, the
// others tests.
void FillItemImages(qv::ui::TCustomImageList& images);
// 16 x 16, 30 pictures in the order the common tree and the lists index
// them: 0 closed folder, 1 open folder, 6 the folder of tests in no folder,
// the others tests.
void FillTreeAndTestImages(qv::ui::TCustomImageList& images);
// States 0 to 4 (none, locked, checked out by another, checked out by me,
// unknown), at the list's size.
void FillStateImages(qv::ui::TCustomImageList& images);

}  // namespace qv::dialogs

#include <QIcon>

namespace qv::dialogs {

// Picture `index` of the list as an icon (empty for an index out of range);
// with a state picture (index >= 0), the state stands left of the picture.
QIcon ImageIcon(const qv::ui::TCustomImageList& images, int index, const qv::ui::TCustomImageList* states = nullptr,
                int state = -1);

}  // namespace qv::dialogs

namespace qv::dialogs {

// The run list's status pictures, 15 wide: passed, another status,
// failed, not completed, no run.
void FillRunStatusImages(qv::ui::TCustomImageList& images);

}  // namespace qv::dialogs
