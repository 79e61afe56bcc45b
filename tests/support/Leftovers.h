// What is left behind in the Direct3D 11 layer since a moment: objects alive beyond those alive
// then, and COM starts without their end.
#pragma once

#include <string>

#include "d3dgl/testing.h"

class Leftovers
{
public:
  // Counts from now.
  Leftovers() { reset(); }

  void reset()
  {
    live = d3dgl::liveObjects();
    com = d3dgl::comCounts();
  }

  // Empty when nothing is left; otherwise what is, with the census of the objects alive now.
  std::string text() const
  {
    std::string text;
    const int objects = d3dgl::liveObjects() - live;
    if (objects != 0)
    {
      text = std::to_string(objects) + " live objects more than before (alive now:";
      for (const auto& [name, count] : d3dgl::census())
        text += " " + name + "=" + std::to_string(count);
      text += ")";
    }
    const d3dgl::ComCounts now = d3dgl::comCounts();
    const int unended = (now.initializeSucceeded - com.initializeSucceeded) - (now.uninitialize - com.uninitialize);
    if (unended != 0)
      text += (text.empty() ? "" : "; ") + std::to_string(unended) + " COM starts without their end";
    return text;
  }

private:
  int live = 0;
  d3dgl::ComCounts com;
};
