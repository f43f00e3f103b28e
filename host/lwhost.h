/* The plug-in contract between the host application and its plug-in modules.
 *
 * Plain C with fixed-width fields so that modules and the host agree on every record
 * whatever compiler built them. Both modules and the stand-in host compile against this
 * file alone.
 *
 * How a module is used:
 *  1. The host loads the module file, reads `_mod_descrip` and calls its startup once.
 *  2. For each server it needs, the host looks the server up by class and name in the server
 *     table and calls its activation with HANDLER_VERSION, the global-service function, a local
 *     record and startup's result. A handler activation fills the handler record; the host
 *     keeps the record and calls its slots from then on.
 *  3. The host calls create for each item or surface that carries the handler, then load with
 *     the settings stored in the scene or object file. At every frame it calls newTime, then
 *     evaluate as the handler's class says; on saving it calls save; when the item goes, destroy.
 *  4. After the last instance is destroyed the host calls shutdown once and unloads the module.
 *
 * Threads: every call comes from the host's one user-interface thread, one at a time; nothing
 * is called again while a call is running, except that a module which runs a modal dialog or
 * pumps messages may see window messages of its own windows meanwhile.
 *
 * Ownership: pointers handed across the boundary are owned by the side that made them unless a
 * field says otherwise. A module never frees what the host handed it, nor the host what a
 * module returned. Nothing thrown may cross the boundary: every entry returns its result. */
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

/* Version number the host passes to every activation: handlers, interfaces and Global
 * servers. An activation that gets any other number returns AFUNC_BADVERSION and touches
 * nothing. */
#define HANDLER_VERSION 1

typedef void *LWItemID; /* a scene item; NULL means no item. Valid while the item exists. */
typedef void *LWInstance; /* a handler instance, made by the handler's create slot; opaque to the host */
/* NULL: success. Else an error text the host shows the user once the call has returned; it
 * must stay valid until the module is unloaded (a string constant), the host never frees it. */
typedef const char *LWError;

/* The host's global-service function. `serviceName` is one of the *_NAME texts below, compared
 * exactly; `useMode` is 0. Returns the service record (or, for "File Request", the function
 * itself) or NULL when the host has none by that name. The returned pointer stays valid until
 * the module is unloaded, so a module may ask once and keep it. The function itself may be
 * called during any activation and from any later call of the module. */
typedef void *GlobalFunc(const char *serviceName, int32_t useMode);

/* Activation of one server, called by the host each time it wants the server.
 *  version     HANDLER_VERSION; anything else: return AFUNC_BADVERSION before anything else.
 *  global      the global-service function (see GlobalFunc); never NULL from the host.
 *  local       handler classes ("DisplacementHandler", "ShaderHandler", "ItemMotionHandler"):
 *              the zeroed handler record to fill, owned by the host, which keeps calling the
 *              slots the activation put there;
 *              interface classes ("DisplacementInterface", "ShaderInterface",
 *              "ItemMotionInterface"): the handler instance to edit, made by the create slot of
 *              the handler of the same name; the activation runs its modal panel and returns
 *              when the panel is closed;
 *              "Global": a GlobalRequest to answer.
 *              NULL: return AFUNC_BADLOCAL.
 *  serverData  what the module's startup returned.
 * Returns one of the AFUNC_* codes. On anything but AFUNC_OK the host does not use the server
 * this time (a handler record filled in part is not called); it may activate it again later. */
typedef int32_t ActivateFunc(int32_t version, GlobalFunc *global, void *local, void *serverData);

enum {
    AFUNC_OK = 0, /* the server is ready */
    AFUNC_BADVERSION = 1, /* the version is not one the server speaks */
    AFUNC_BADGLOBAL = 2, /* a global service the server needs is missing */
    AFUNC_BADLOCAL = 3 /* refused: no local record, or the server cannot serve it now */
};

typedef struct {
    const char *className; /* "DisplacementHandler", ...; NULL ends the table */
    const char *name; /* server name, compared exactly (case and length) */
    ActivateFunc *activate; /* never NULL in a row that has a class name */
} ServerRecord;

/* Static data of the module: no code runs to make it, and it lives as long as the module. */
typedef struct {
    uint32_t sync; /* MOD_SYNC_WORD */
    uint32_t version; /* MOD_DESCRIPTOR_VERSION */
    uint32_t machine; /* MOD_MACHINE_CODE */
    /* Called once after loading, before any activation. Returns the module's server data,
     * handed to every activation and to shutdown; NULL means the module cannot run, and the
     * host unloads it without calling shutdown. */
    void *(*startup)(void);
    /* Called once before unloading, after every instance was destroyed, with startup's result.
     * Releases everything the module still holds. */
    void (*shutdown)(void *serverData);
    /* The module's servers, ended by a row whose className is NULL. */
    const ServerRecord *serverDefs;
} ModuleDescriptor;

/* A Global server's local record: the host (or another plug-in, through the host) names the
 * data it wants; the server fills `data` and returns AFUNC_OK, or leaves it and returns
 * AFUNC_BADLOCAL for a name it does not serve. What `data` points to is the server's, and lives
 * until the module is unloaded. */
typedef struct {
    const char *name; /* the data asked for, compared exactly (the terminating NUL included) */
    void *data; /* NULL on entry; the server's data on AFUNC_OK */
} GlobalRequest;

/* Settings storage. In scene mode each read yields one line (NUL-terminated, without its line
 * end, at most max - 1 characters: longer lines are cut) and returns its length; each write
 * stores one line of `length` characters. In object mode reads and writes are raw bytes: a
 * read copies up to `max` bytes of what is left and returns how many. A read returns -1 once
 * the server's data are exhausted. The first line a scene-mode load reads is the host's own
 * line before the server's (the plug-in line that names the server); the server's own lines
 * follow in the order its save wrote them. */
enum { LWIO_OBJECT = 0, LWIO_SCENE = 1 };

/* Handed to a load slot; lives only during that call. */
typedef struct {
    int32_t ioMode; /* LWIO_SCENE for handlers stored in the scene, LWIO_OBJECT for shaders */
    void *readData; /* the host's, passed back to read */
    /* Reads the next line (scene mode) or bytes (object mode) into `buffer`, which holds `max`
     * bytes. Returns the length read, or -1 after the server's last data. */
    int32_t (*read)(void *readData, char *buffer, int32_t max);
} LWLoadState;

/* Handed to a save slot; lives only during that call. */
typedef struct {
    int32_t ioMode; /* as in LWLoadState */
    void *writeData; /* the host's, passed back to write */
    /* Stores `length` characters of `text` as one line (scene mode: without a line end; the
     * host adds it) or as bytes (object mode). The host copies them before returning. */
    void (*write)(void *writeData, const char *text, int32_t length);
} LWSaveState;

/* Displacement: one point per evaluate call, in point order after each newTime. The record
 * lives only during the call. */
typedef struct {
    double objectPos[3]; /* the point in object coordinates; read only */
    double pos[3]; /* where the point is now (object or world space, see flags); read and written */
} LWDisplacementAccess;

enum { LWDMF_WORLD = 1 }; /* flags result: evaluate in world space (after the item's placement) */

/* The slots a "DisplacementHandler" activation fills. Any slot may be NULL: the host then
 * skips that step. */
typedef struct {
    /* Called when an object item gets the handler (scene load or the user adding it). Returns
     * the new instance, owned by the module until destroy; NULL when none can be made (the
     * host drops the handler from the item). */
    LWInstance (*create)(void);
    /* Called when the item loses the handler or the scene is cleared; the instance is not used
     * again. */
    void (*destroy)(LWInstance inst);
    /* Called when the user clones the item: `to` was just made by create for the clone and
     * takes the settings of `from`. */
    LWError (*copy)(LWInstance from, LWInstance to);
    /* Called after create when the scene holds settings for the instance (scene mode). */
    LWError (*load)(LWInstance inst, const LWLoadState *state);
    /* Called when the scene is saved; writes what load reads back (scene mode). */
    LWError (*save)(LWInstance inst, const LWSaveState *state);
    /* Called once per frame before that frame's evaluate calls. `object` is the item the
     * handler sits on, `frame` the host's frame number, `time` the scene time in seconds. */
    LWError (*newTime)(LWInstance inst, LWItemID object, int32_t frame, double time);
    /* Called once per point of the object after newTime, in point order. */
    void (*evaluate)(LWInstance inst, LWDisplacementAccess *access);
    /* Called after newTime, before the evaluate calls: LWDMF_* bits. */
    int32_t (*flags)(LWInstance inst);
} DisplacementHandler;

/* Shading: one call per shaded spot. The record lives only during the call. */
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

/* The slots a "ShaderHandler" activation fills. Shader instances belong to an object's surface
 * and are stored in the object file (object mode). Any slot may be NULL. */
typedef struct {
    /* As DisplacementHandler's: a surface gets the shader. NULL: none could be made. */
    LWInstance (*create)(void);
    void (*destroy)(LWInstance inst);
    /* Called when the user copies the surface: `to` was just made by create. */
    LWError (*copy)(LWInstance from, LWInstance to);
    /* Called after create with the bytes stored for the shader in the object file (object
     * mode); a shader stored nowhere reads -1 at once. */
    LWError (*load)(LWInstance inst, const LWLoadState *state);
    /* Called when the object is saved (object mode). */
    LWError (*save)(LWInstance inst, const LWSaveState *state);
    /* Called at the start of each frame that is shaded, before newTime. */
    LWError (*init)(LWInstance inst);
    /* Called after the frame's last evaluate call. */
    void (*cleanup)(LWInstance inst);
    /* Called once per frame after init: the host's frame number and the time in seconds. */
    LWError (*newTime)(LWInstance inst, int32_t frame, double time);
    /* Called for every shaded spot of the surface. */
    void (*evaluate)(LWInstance inst, LWShaderAccess *access);
    /* Called after newTime: LWSHF_* bits; what evaluate writes outside them is ignored. */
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

/* Handed to an item-motion evaluate; lives only during that call. */
typedef struct {
    LWItemID item; /* the item that carries the handler */
    int32_t frame; /* the host's frame number */
    double time; /* scene time in seconds */
    /* The item's own value of a parameter (LWIP_*) at any time, from its keys, into out. */
    void (*get)(int32_t code, double time, double out[3]);
    /* Override the item's position or rotation for this frame (LWIP_POSITION, LWIP_ROTATION);
     * other codes are ignored. The host copies the value. */
    void (*set)(int32_t code, const double value[3]);
} LWItemMotionAccess;

/* The slots an "ItemMotionHandler" activation fills; stored in the scene (scene mode). Any
 * slot may be NULL. */
typedef struct {
    /* As DisplacementHandler's: an item gets the handler. NULL: none could be made. */
    LWInstance (*create)(void);
    void (*destroy)(LWInstance inst);
    /* Called when the user clones the item: `to` was just made by create. */
    LWError (*copy)(LWInstance from, LWInstance to);
    LWError (*load)(LWInstance inst, const LWLoadState *state);
    LWError (*save)(LWInstance inst, const LWSaveState *state);
    /* Called once per frame for the item, after it was placed from its keys and after the
     * frame's displacement. */
    void (*evaluate)(LWInstance inst, const LWItemMotionAccess *access);
} ItemMotionHandler;

/* Global services, by the names the host knows them. Each record lives until the module is
 * unloaded; its functions may be called from any call of the module. */
#define LWOBJECTINFO_NAME "LW Object Info"
#define LWITEMINFO_NAME "LW Item Info"
#define LWMESSAGES_NAME "Info Messages"
#define HOSTDISPLAYINFO_NAME "Host Display Info"
#define LWFILEREQ_NAME "File Request"
#define LWSCENEINFO_NAME "LW Scene Info"

/* "LW Object Info": what the host knows of an object item. An item that is no object answers
 * NULL and 0. */
typedef struct {
    /* The object's file, as a full path; NULL when it has none. Lives as long as the item. */
    const char *(*filename)(LWItemID object);
    int32_t (*numPoints)(LWItemID object); /* points of the object as loaded */
    int32_t (*numPolygons)(LWItemID object); /* polygons of the object as loaded */
} LWObjectInfo;

enum { LWI_OBJECT = 0, LWI_LIGHT = 1, LWI_CAMERA = 2 };

/* "LW Item Info": the scene's items and their placement. */
typedef struct {
    LWItemID (*first)(int32_t type, LWItemID parent); /* first item of a type (LWI_*); NULL when none */
    LWItemID (*next)(LWItemID item); /* next item of the same type; NULL at the end */
    const char *(*name)(LWItemID item); /* lives as long as the item */
    /* A parameter (LWIP_*) of the item at any time, into out: positions and axes in world
     * space, the pivot in object coordinates. Right, up and forward include scaling. An unknown
     * item or code leaves out as zeroes. */
    void (*param)(LWItemID item, int32_t code, double time, double out[3]);
} LWItemInfo;

/* "Info Messages": text for the user. The host shows it before the call returns and copies
 * nothing the module must keep. */
typedef struct {
    void (*info)(const char *text, const char *second); /* second line may be NULL */
    void (*error)(const char *text, const char *second); /* second line may be NULL */
} LWMessageFuncs;

/* "Host Display Info": the host's windows. */
typedef struct {
    void *instance; /* the host's application instance handle (HINSTANCE); NULL natively */
    void *window; /* the host's main window (HWND), parent of every panel; NULL when none */
} HostDisplayInfo;

/* "File Request": the global function hands out this function itself, not a record.
 * Asks the user for a file, modally. `title` is the request's caption. `name` and `path` hold
 * the proposed file name and folder on entry and the chosen ones on return; `fullName`
 * receives the joined path. Each buffer holds `bufferLength` bytes and is the module's.
 * Returns nonzero when a file was chosen, 0 when the user cancelled (the buffers are then
 * unchanged). */
typedef int32_t FileRequestFunc(const char *title, char *name, char *path, char *fullName, int32_t bufferLength);

/* "LW Scene Info": the scene's frame rate and frame range. */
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
