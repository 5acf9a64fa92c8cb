// Registers the tile container as the scope view's tile part. Apart from the container
// so that users of the container alone do not pull in the scope view.
#include "glvideocontainer.h"

namespace orlivex::tiles {

void installPictureTiles() {
  orlivex::scope::scopeViewParts().makeTiles = [](QWidget* view) -> orlivex::scope::ScopeTiles* {
    return new GLVideoContainer(view);
  };
}

}  // namespace orlivex::tiles
