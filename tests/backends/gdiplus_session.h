// GDI+ as a host starts it: once, before the first test, until the last
// one has run. The back-ends never start it themselves.
#pragma once

namespace corvantis::testing {

// Whether the run's GDI+ session is open now.
bool GdiplusStarted();

// Ends the run's session, for a test of a host that never started GDI+;
// RestartGdiplus opens it again. Both return false when GDI+ refused.
bool StopGdiplus();
bool RestartGdiplus();

}  // namespace corvantis::testing
