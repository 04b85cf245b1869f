#pragma once
#include "Fieldwright/OutlineBuilder.h"

#include <QIcon>

namespace fieldwright {

// The four 16 by 16 pictures of the tree's items, drawn rather than shipped:
// dark round badges bearing "F", "Dir" and "S", and a red square bearing "F!".
class ItemPictures {
public:
    static QIcon picture(Picture which);
};

}  // namespace fieldwright
