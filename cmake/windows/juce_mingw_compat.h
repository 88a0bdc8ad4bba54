// SPDX-License-Identifier: AGPL-3.0-or-later
// Force-included into every C and C++ file of the MinGW-w64 build (never into
// an MSVC one). JUCE 8 supports only MSVC and clang-cl on Windows; this header
// supplies the few things GCC-on-Windows lacks compared with those, so the
// framework's own sources build unchanged.
#pragma once

#if defined (__MINGW32__)

 // MSVC's standard headers pull these in along the way; MinGW's do not.
 #ifdef __cplusplus
  #include <cstring>
 #else
  #include <string.h>
 #endif
 #include <intrin.h>

 // JUCE 8 needs the Direct2D interfaces of Windows 10 version 1607 (sprite
 // batches, colour glyphs), which the headers declare only from that version
 // on. The Windows SDK assumes its newest version when a program asks for
 // Windows 10; MinGW-w64 assumes the first.
 #ifndef NTDDI_VERSION
  #define NTDDI_VERSION 0x0A000002 // NTDDI_WIN10_RS1
 #endif

 // JUCE derives the word size from MSVC's predefined macros only.
 #ifdef _WIN64
  #define JUCE_64BIT 1
 #endif

 #ifdef __cplusplus
  // MSVC's __uuidof of a COM smart pointer gives the interface's identifier
  // (it looks through a template to its argument); JUCE relies on that for
  // its ComSmartPtr. MinGW's __uuidof looks up the smart pointer type itself,
  // which has none, so it learns to see through ComSmartPtr here.
  #include <type_traits>
  #include <guiddef.h>
  namespace juce { template <class ComClass> class ComSmartPtr; }
  namespace tessaron_mingw
  {
      template <typename T> struct Uuid { static const GUID& get() { return __mingw_uuidof<T>(); } };
      template <typename T> struct Uuid<juce::ComSmartPtr<T>> : Uuid<T> {};
  }
  #undef __uuidof
  #define __uuidof(x) ::tessaron_mingw::Uuid<std::remove_cv_t<__typeof (x)>>::get()
 #endif

 // The framework refuses MinGW outright in its platform header. Read that
 // header once with the compiler's MinGW marker hidden; its include guard then
 // keeps every later include from seeing the marker. The marker is restored
 // straight afterwards, so the C and C++ runtime headers (libstdc++'s thread
 // support among them) still see the compiler they were written for.
 // A file that sets JUCE's settings marker only itself (the VST3 manifest
 // writer does) gets it for this one read; its own definition follows later.
 #pragma push_macro ("__MINGW32__")
 #pragma push_macro ("JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED")
 #undef __MINGW32__
 #ifndef JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED
  #define JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED 1
 #endif
 #include <juce_core/system/juce_TargetPlatform.h>
 #include <juce_core/system/juce_CompilerWarnings.h>
 #pragma pop_macro ("JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED")
 #pragma pop_macro ("__MINGW32__")

 // GCC 12 cannot parse a _Pragma inside a lambda that initialises a data
 // member (JUCE's Direct2D factory does this), so the framework's "ignore
 // these GCC warnings here" brackets become no-ops. The framework is built
 // with warnings off anyway.
 #undef JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE
 #undef JUCE_END_IGNORE_WARNINGS_GCC_LIKE
 #define JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE(...)
 #define JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#endif
