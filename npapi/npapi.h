// Netscape plug-in interface: the records, constants and types of the
// module/instance protocol, written from the published definitions for
// 64-bit Linux (XP_UNIX, X11). Binary layout matters: a real browser passes
// these records across the C boundary.
#ifndef WEBATM_NPAPI_H
#define WEBATM_NPAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NP_VERSION_MAJOR 0
#define NP_VERSION_MINOR 27

// One byte, unlike an int-sized flag; the records below depend on that size.
typedef unsigned char NPBool;
typedef int16_t NPError;
typedef int16_t NPReason;
typedef char* NPMIMEType;

// Instance handle: the browser owns ndata, the plug-in owns pdata.
typedef struct _NPP {
    void* pdata;
    void* ndata;
} NPP_t;
typedef NPP_t* NPP;

// Offsets on 64-bit Linux: url 16, end 24, lastmodified 28, notifyData 32, headers 40, 48 bytes in
// all. Reordering or resizing a member breaks the exchange with the browser.
typedef struct _NPStream {
    void* pdata;
    void* ndata;
    const char* url;
    // The length in bytes, or 0 when it is not known beforehand, so 0 does not mean an empty
    // stream.
    uint32_t end;
    uint32_t lastmodified;
    void* notifyData;
    const char* headers;
} NPStream;

// Ranges form a list that ends at a null next. A negative offset counts from the end of the
// stream.
typedef struct _NPByteRange {
    int32_t offset;
    uint32_t length;
    struct _NPByteRange* next;
} NPByteRange;

// The buffer passes between plug-in and browser, so it must come from the browser's allocator
// (NPN_MemAlloc), not from malloc or new.
typedef struct _NPSavedData {
    int32_t len;
    void* buf;
} NPSavedData;

// Edges, not a position and a size: top 10, left 20, bottom 110, right 220 is 200 wide and 100
// high.
typedef struct _NPRect {
    uint16_t top;
    uint16_t left;
    uint16_t bottom;
    uint16_t right;
} NPRect;

typedef struct _NPSize {
    int32_t width;
    int32_t height;
} NPSize;

typedef void* NPRegion;

typedef enum {
    NPFocusNext = 0,
    NPFocusPrevious = 1
} NPFocusDirection;

typedef enum {
    NPWindowTypeWindow = 1,
    NPWindowTypeDrawable
} NPWindowType;

typedef struct _NPWindow {
    // For a windowed plug-in on X11 this holds the window's XID as a number, so it must not be
    // dereferenced.
    void* window;
    int32_t x;
    int32_t y;
    uint32_t width;
    uint32_t height;
    NPRect clipRect;
    // Sits at offset 32 and pushes type to 40; without it type would be read from the wrong place.
    void* ws_info;  // present on XP_UNIX
    NPWindowType type;
} NPWindow;

typedef struct _NPFullPrint {
    NPBool pluginPrinted;
    NPBool printOne;
    void* platformPrint;
} NPFullPrint;

typedef struct _NPEmbedPrint {
    NPWindow window;
    void* platformPrint;
} NPEmbedPrint;

// mode tells which union member is valid: NP_FULL for fullPrint, NP_EMBED for embedPrint.
typedef struct _NPPrint {
    uint16_t mode;
    union {
        NPFullPrint fullPrint;
        NPEmbedPrint embedPrint;
    } print;
} NPPrint;

typedef void* NPMenu;

typedef enum {
    NPCoordinateSpacePlugin = 1,
    NPCoordinateSpaceWindow,
    NPCoordinateSpaceFlippedWindow,
    NPCoordinateSpaceScreen,
    NPCoordinateSpaceFlippedScreen
} NPCoordinateSpace;

typedef enum {
    NPNURLVCookie = 501,
    NPNURLVProxy
} NPNURLVariable;

typedef enum {
    NPImageFormatBGRA32 = 0x1,
    NPImageFormatBGRX32 = 0x2
} NPImageFormat;

typedef struct _NPAsyncSurface {
    uint32_t version;
    NPSize size;
    NPImageFormat format;
    union {
        struct {
            // Bytes from one row to the next. Both formats take 4 bytes a pixel, so a width of 100
            // needs at least 400.
            uint32_t stride;
            void* data;
        } bitmap;
    };
} NPAsyncSurface;

// GCC 3 and later on Unix mark the variables whose value is a C++ object.
#define NP_ABI_GCC3_MASK 0x10000000
#define NP_ABI_MASK NP_ABI_GCC3_MASK

// What the browser asks of the plug-in. The entries without a number count up from 1, so
// NPPVpluginTimerInterval is 7; inserting one among them would shift the rest.
typedef enum {
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString,
    NPPVpluginWindowBool,
    NPPVpluginTransparentBool,
    NPPVjavaClass,
    NPPVpluginWindowSize,
    NPPVpluginTimerInterval,
    // Works out as 0x1000000A, so a comparison with plain 10 does not match.
    NPPVpluginScriptableInstance = (10 | NP_ABI_MASK),
    NPPVpluginScriptableIID = 11,
    NPPVjavascriptPushCallerBool = 12,
    NPPVpluginKeepLibraryInMemory = 13,
    NPPVpluginNeedsXEmbed = 14,
    NPPVpluginScriptableNPObject = 15,
    NPPVformValue = 16,
    NPPVpluginUrlRequestsDisplayedBool = 17,
    NPPVpluginWantsAllNetworkStreams = 18,
    NPPVpluginNativeAccessibleAtkPlugId = 19,
    NPPVpluginCancelSrcStream = 20,
    NPPVsupportsAdvancedKeyHandling = 21,
    NPPVpluginUsesDOMForCursorBool = 22,
    NPPVpluginDrawingModel = 1000
} NPPVariable;

// What the plug-in asks of the browser. The numbers overlap with NPPVariable: 15 is
// NPNVWindowNPObject here and NPPVpluginScriptableNPObject there, so the two must not be mixed.
typedef enum {
    NPNVxDisplay = 1,
    NPNVxtAppContext,
    NPNVnetscapeWindow,
    NPNVjavascriptEnabledBool,
    NPNVasdEnabledBool,
    NPNVisOfflineBool,
    NPNVserviceManager = (10 | NP_ABI_MASK),
    NPNVDOMElement = (11 | NP_ABI_MASK),
    NPNVDOMWindow = (12 | NP_ABI_MASK),
    NPNVToolkit = (13 | NP_ABI_MASK),
    NPNVSupportsXEmbedBool = 14,
    // The object comes back already retained for the plug-in, which must release it.
    NPNVWindowNPObject = 15,
    NPNVPluginElementNPObject = 16,
    NPNVSupportsWindowless = 17,
    NPNVprivateModeBool = 18,
    NPNVsupportsAdvancedKeyHandling = 21,
    NPNVdocumentOrigin = 22
} NPNVariable;

// Instance modes of NPP_New.
#define NP_EMBED 1
#define NP_FULL 2

// Stream types.
#define NP_NORMAL 1
#define NP_SEEK 2
// Delivers the data as it arrives and a file name at the end; NP_ASFILEONLY gives the file name
// alone.
#define NP_ASFILE 3
#define NP_ASFILEONLY 4

// The unsigned cast makes the right shift fill with zeros: 0xFFFFFFFF becomes 0xFFFFFFF0, then
// 0x0FFFFFFF, which is still positive as an int32_t.
#define NP_MAXREADY (((unsigned)(~0) << 4) >> 4)

// Error codes.
#define NPERR_BASE 0
#define NPERR_NO_ERROR (NPERR_BASE + 0)
#define NPERR_GENERIC_ERROR (NPERR_BASE + 1)
#define NPERR_INVALID_INSTANCE_ERROR (NPERR_BASE + 2)
#define NPERR_INVALID_FUNCTABLE_ERROR (NPERR_BASE + 3)
#define NPERR_MODULE_LOAD_FAILED_ERROR (NPERR_BASE + 4)
#define NPERR_OUT_OF_MEMORY_ERROR (NPERR_BASE + 5)
#define NPERR_INVALID_PLUGIN_ERROR (NPERR_BASE + 6)
#define NPERR_INVALID_PLUGIN_DIR_ERROR (NPERR_BASE + 7)
#define NPERR_INCOMPATIBLE_VERSION_ERROR (NPERR_BASE + 8)
#define NPERR_INVALID_PARAM (NPERR_BASE + 9)
#define NPERR_INVALID_URL (NPERR_BASE + 10)
#define NPERR_FILE_NOT_FOUND (NPERR_BASE + 11)
#define NPERR_NO_DATA (NPERR_BASE + 12)
#define NPERR_STREAM_NOT_SEEKABLE (NPERR_BASE + 13)

// Reasons.
#define NPRES_BASE 0
// Only this reason means that the stream arrived whole.
#define NPRES_DONE (NPRES_BASE + 0)
#define NPRES_NETWORK_ERR (NPRES_BASE + 1)
#define NPRES_USER_BREAK (NPRES_BASE + 2)

#ifdef __cplusplus
}
#endif

#endif
