// Filter mappers of our own that stand in for the platform's during the
// DLL's in-process registration: class objects registered for
// CLSID_FilterMapper2 and CLSID_FilterMapper in this apartment, so the
// DLL's CoCreateInstance reaches them. They log every call with its
// arguments and answer with the results a test chooses.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "framework/platform.h"

namespace corvantis::testing {

class MapperScript {
 public:
  // What each mapper's creation answers (S_OK: a recording mapper).
  HRESULT mapper2Creation = S_OK;
  HRESULT mapper1Creation = S_OK;
  // The result of every call of that name ("RegisterFilter", "RegisterPin",
  // ...); S_OK for any name not listed.
  std::map<std::string, HRESULT> results;

  std::vector<std::string> calls;
  HRESULT Log(const std::string& name, const std::string& call);
};

// Registers both mapper classes for the lifetime of the object.
class RecordingFilterMappers {
 public:
  explicit RecordingFilterMappers(MapperScript* script);
  ~RecordingFilterMappers();
  RecordingFilterMappers(const RecordingFilterMappers&) = delete;
  RecordingFilterMappers& operator=(const RecordingFilterMappers&) = delete;
  bool Registered() const { return cookie2_ != 0 && cookie1_ != 0; }

 private:
  class Factory;
  Factory* factory2_;
  Factory* factory1_;
  DWORD cookie2_ = 0;
  DWORD cookie1_ = 0;
};

// "{XXXXXXXX-...}" of a GUID, "null" of a null pointer.
std::string GuidText(const GUID* guid);

}  // namespace corvantis::testing
