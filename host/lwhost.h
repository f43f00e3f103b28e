/* The plug-in contract between the host application and its plug-in modules.
 *
 * Plain C with fixed-width fields so that modules and the host agree on every record
 * whatever compiler built them. Both modules and the stand-in host compile against this
 * file alone. Pointers handed across the boundary are owned by the side that made them
 * unless a field says otherwise. */
#ifndef HOST_LWHOST_H
#define HOST_LWHOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define MOD_EXPORT __declspec(dllexport)
#else
#define MOD_EXPORT __attribute__((visibility("default")))
#endif

/* Module descriptor. The host reads it from the exported data symbol `_mod_descrip`
 * and refuses a module whose first three words differ from these. */
#define MOD_SYNC_WORD 0x04121994u
#define MOD_DESCRIPTOR_VERSION 2u
#define MOD_MACHINE_CODE 0x300u

/* Version number the host passes to every handler and interface activation. */
#define HANDLER_VERSION 1

typedef void *LWItemID; /* a scene item; NULL means no item */
typedef void *LWInstance; /* a handler instance, made by the handler's create slot */
typedef const char *LWError; /* NULL: success; else a static text the host shows the user */

/* The host's global-service function: returns the service named, or NULL when the host has
 * none. useMode is 0. The returned pointer lives as long as the loaded scene. */
typedef void *GlobalFunc(const char *serviceName, int32_t useMode);

/* Activation of one server. `local` is the handler record to fill (handler classes), the
 * handler instance to edit (interface classes) or a GlobalRequest (the Global class).
 * `serverData` is what the module's startup returned. */
typedef int32_t ActivateFunc(int32_t version, GlobalFunc *global, void *local, void *serverData);

enum {
    AFUNC_OK = 0, /* the server is ready */
    AFUNC_BADVERSION = 1, /* the version is not one the server speaks */
    AFUNC_BADGLOBAL = 2, /* a global service the server needs is missing */
    AFUNC_BADLOCAL = 3 /* refused */
};

typedef struct {
    const char *className; /* "DisplacementHandler", ...; NULL ends the table */
    const char *name; /* server name, compared exactly */
    ActivateFunc *activate;
} ServerRecord;

typedef struct {
    uint32_t sync; /* MOD_SYNC_WORD */
    uint32_t version; /* MOD_DESCRIPTOR_VERSION */
    uint32_t machine; /* MOD_MACHINE_CODE */
    void *(*startup)(void); /* called once after loading; NULL result: module unusable */
    void (*shutdown)(void *serverData); /* called once before unloading, with startup's result */
    const ServerRecord *serverDefs; /* the module's servers */
} ModuleDescriptor;

/* A Global server's local record: the host names the data it wants, the server fills `data`. */
typedef struct {
    const char *name;
    void *data;
} GlobalRequest;

/* Settings storage. In scene mode each read yields one line (NUL-terminated, without its line
 * end, at most max - 1 characters: longer lines are cut) and returns its length; each write
 * stores one line of `length` characters. In object mode reads and writes are raw bytes: a
 * read copies up to `max` bytes of what is left and returns how many. A read returns -1 once
 * the server's data are exhausted. */
enum { LWIO_OBJECT = 0, LWIO_SCENE = 1 };

typedef struct {
    int32_t ioMode;
    void *readData;
    int32_t (*read)(void *readData, char *buffer, int32_t max);
} LWLoadState;

typedef struct {
    int32_t ioMode;
    void *writeData;
    void (*write)(void *writeData, const char *text, int32_t length);
} LWSaveState;

/* Displacement: one point per evaluate call, in point order after each newTime. */
typedef struct {
    double objectPos[3]; /* the point in object coordinates; read only */
    double pos[3]; /* where the point is now (object or world space, see flags); read and written */
} LWDisplacementAccess;

enum { LWDMF_WORLD = 1 }; /* flags result: evaluate in world space (after the item's placement) */

typedef struct {
    LWInstance (*create)(void);
    void (*destroy)(LWInstance inst);
    LWError (*copy)(LWInstance from, LWInstance to);
    LWError (*load)(LWInstance inst, const LWLoadState *state);
    LWError (*save)(LWInstance inst, const LWSaveState *state);
    LWError (*newTime)(LWInstance inst, LWItemID object, int32_t frame, double time);
    void (*evaluate)(LWInstance inst, LWDisplacementAccess *access);
    int32_t (*flags)(LWInstance inst);
} DisplacementHandler;

/* Shading: one call per shaded spot. */
typedef struct {
    LWItemID objectItem; /* read only */
    int32_t polygon; /* polygon number in the object, from 0; read only */
    double spot[3]; /* world position of the spot; read only */
    double color[3]; /* surface colour, 0 to 1; written by shaders that set colour */
    double transparency; /* 0 opaque to 1 clear; written by shaders that set transparency */
} LWShaderAccess;

enum {
    LWSHF_COLOR = 0x02, /* flags bit: the shader sets `color` */
    LWSHF_TRANSPARENCY = 0x40 /* flags bit: the shader sets `transparency` */
};

typedef struct {
    LWInstance (*create)(void);
    void (*destroy)(LWInstance inst);
    LWError (*copy)(LWInstance from, LWInstance to);
    LWError (*load)(LWInstance inst, const LWLoadState *state);
    LWError (*save)(LWInstance inst, const LWSaveState *state);
    LWError (*init)(LWInstance inst);
    void (*cleanup)(LWInstance inst);
    LWError (*newTime)(LWInstance inst, int32_t frame, double time);
    void (*evaluate)(LWInstance inst, LWShaderAccess *access);
    int32_t (*flags)(LWInstance inst);
} ShaderHandler;

/* Item motion: one call per item per frame, after the item was placed from its keys. */
enum {
    LWIP_POSITION = 1,
    LWIP_RIGHT = 2,
    LWIP_UP = 3,
    LWIP_FORWARD = 4,
    LWIP_ROTATION = 5, /* heading, pitch, bank in radians */
    LWIP_SCALING = 6,
    LWIP_PIVOT = 7,
    LWIP_W_POSITION = 8
};

typedef struct {
    LWItemID item;
    int32_t frame;
    double time;
    /* The item's own value of a parameter at any time, from its keys. */
    void (*get)(int32_t code, double time, double out[3]);
    /* Override the item's position or rotation for this frame (LWIP_POSITION, LWIP_ROTATION). */
    void (*set)(int32_t code, const double value[3]);
} LWItemMotionAccess;

typedef struct {
    LWInstance (*create)(void);
    void (*destroy)(LWInstance inst);
    LWError (*copy)(LWInstance from, LWInstance to);
    LWError (*load)(LWInstance inst, const LWLoadState *state);
    LWError (*save)(LWInstance inst, const LWSaveState *state);
    void (*evaluate)(LWInstance inst, const LWItemMotionAccess *access);
} ItemMotionHandler;

/* Global services, by the names the host knows them. */
#define LWOBJECTINFO_NAME "LW Object Info"
#define LWITEMINFO_NAME "LW Item Info"
#define LWMESSAGES_NAME "Info Messages"
#define HOSTDISPLAYINFO_NAME "Host Display Info"
#define LWFILEREQ_NAME "File Request"
#define LWSCENEINFO_NAME "LW Scene Info"

typedef struct {
    const char *(*filename)(LWItemID object); /* the object's file; lives as long as the item */
    int32_t (*numPoints)(LWItemID object);
    int32_t (*numPolygons)(LWItemID object);
} LWObjectInfo;

enum { LWI_OBJECT = 0, LWI_LIGHT = 1, LWI_CAMERA = 2 };

typedef struct {
    LWItemID (*first)(int32_t type, LWItemID parent); /* first item of a type; NULL when none */
    LWItemID (*next)(LWItemID item); /* next item of the same type; NULL at the end */
    const char *(*name)(LWItemID item); /* lives as long as the item */
    /* A parameter at any time: LWIP_* codes. Right, up and forward include scaling. */
    void (*param)(LWItemID item, int32_t code, double time, double out[3]);
} LWItemInfo;

typedef struct {
    void (*info)(const char *text, const char *second); /* second may be NULL */
    void (*error)(const char *text, const char *second); /* second may be NULL */
} LWMessageFuncs;

typedef struct {
    void *instance; /* the host's application instance handle (HINSTANCE); NULL natively */
    void *window; /* the host's main window (HWND), parent of every panel; NULL when none */
} HostDisplayInfo;

/* Asks the user for a file. `name` and `path` hold the proposed file name and folder on entry
 * and the chosen ones on return; `fullName` receives the joined path. Each buffer holds
 * `bufferLength` bytes. Returns nonzero when a file was chosen. */
typedef int32_t FileRequestFunc(const char *title, char *name, char *path, char *fullName, int32_t bufferLength);

typedef struct {
    double framesPerSecond;
    int32_t frameStart;
    int32_t frameEnd;
    int32_t frameStep;
} LWSceneInfo;

#ifdef __cplusplus
}
#endif

#endif
