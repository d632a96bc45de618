#pragma once
// Module "ImageDictionary" (symbol "VM_IDC", not required, no dependencies): loads the
// settings asset "ImageDictionary" and makes it the dictionary in use.
//
//   RegisterImageDictionaryModules();   // app/ calls this before the loader starts

#include <string>
#include <vector>

#include "framework/VelmorInitializer.h"

class ImageDictionaryInitialize : public VelmorInitializerT<ImageDictionaryInitialize> {
  public:
    static constexpr const char* Name = "ImageDictionary";
    static constexpr bool isRequiredVelmor = false;
    static constexpr const char* ScriptingSymbol = "VM_IDC";
    static std::vector<std::string> Dependencies() { return {}; }
    void Initialize(VelmorInitParameters parameters) override;
};

void RegisterImageDictionaryModules();
