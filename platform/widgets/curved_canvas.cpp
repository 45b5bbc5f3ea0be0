#include "platform/curved_canvas.h"

namespace engine {

void CurvedCanvas::Bind(ClassBuilder<CurvedCanvas>& c) {
  RegisterEnum<Shape>("CurvedCanvas.Shape", {"Cylinder", "CylinderVertical", "Ring", "Sphere"});
  RegisterEnum<ControlMethod>("CurvedCanvas.ControlMethod", {"Mouse", "Gaze", "WorldMouse", "CustomRay", "XR"});
  c.Field("shape", &CurvedCanvas::shape).Field("angle", &CurvedCanvas::angle);
  c.Field("controlMethod", &CurvedCanvas::controlMethod_);
  c.Operation("SetControlMethodToGaze", &CurvedCanvas::SetControlMethodToGaze);
}
ENGINE_REGISTER_COMPONENT(CurvedCanvas, "CurvedCanvas")

}  // namespace engine
