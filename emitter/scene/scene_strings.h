/* The fixed scene texts of the module's string table: their ids, and the texts themselves as
 * one list that both the resource script and the native table expand, so there is one copy.
 * Kept to the preprocessor so that the resource compiler can include it. */
#ifndef EMITTER_SCENE_SCENE_STRINGS_H
#define EMITTER_SCENE_SCENE_STRINGS_H

/* The one text of the list without a closing line break, so what follows it has to supply one. Its
   frame range of 1 to 30 is fixed text. */
#define IDS_SCENE_HEADER 3
/* One key of nine values for place, angles and scale: the light sits at the origin, turned 60
   degrees in heading and 30 in pitch. The literals are joined as they stand, so the blank ending
   "LightMotion " is needed before "(unnamed)". */
#define IDS_SCENE_LIGHT 4
#define IDS_SCENE_CAMERA 5
/* Begins with ZoomFactor, a camera setting in LightWave scene files, so it belongs after the
   camera text. */
#define IDS_SCENE_RENDER 6
/* With SolidBackdrop 1 the black BackdropColor fills the background, and the zenith, sky, ground
   and nadir colours have no effect. */
#define IDS_SCENE_BACKDROP 7
/* ViewDirection is in radians, unlike the degrees of the motion keys: -0.174533 is -10 degrees. */
#define IDS_SCENE_VIEW 8
/* A null object with one key at the origin, unturned and at scale 1, so items parented to it keep
   their own coordinates. */
#define IDS_SCENE_PARENT 9

/* X(id, text) once per entry. */
#define ZELVAR_SCENE_TEXTS(X)                                                                                          \
    X(IDS_SCENE_HEADER, "LWSC\n1\n\nFirstFrame 1\nLastFrame 30\nFrameStep 1\nFramesPerSecond 30.000000")               \
    X(IDS_SCENE_LIGHT,                                                                                                 \
      "AmbientColor 255 255 255\nAmbIntensity 0.250000\n\nAddLight\nLightName Light\nShowLight 0 7\nLightMotion "      \
      "(unnamed)\n  9\n  1\n  0 0 0 60 30 0 1 1 1\n  0 0 0 0 0\nEndBehavior 1\nLightColor 255 255 255\nLgtIntensity "  \
      "1.000000\nLightType 0\nShadowCasting 1\n")                                                                      \
    X(IDS_SCENE_CAMERA,                                                                                                \
      "ShowCamera 1 7\nCameraMotion (unnamed)\n  9\n  1\n  1.22069 3.47586 -17.7544 0.4 -3 0 1 1 1\n  0 0 0 0 "        \
      "0\nEndBehavior 1\n")                                                                                            \
    X(IDS_SCENE_RENDER,                                                                                                \
      "ZoomFactor 3.200000\nRenderMode 2\nRayTraceEffects 0\nResolution 1\nPixelAspectRatio 2\nSegmentMemory "         \
      "2200000\nAntialiasing 0\nAdaptiveSampling 1\nAdaptiveThreshold 8\nFilmSize 2\nFieldRendering 0\nMotionBlur "    \
      "0\nDepthOfField 0\n")                                                                                           \
    X(IDS_SCENE_BACKDROP,                                                                                              \
      "SolidBackdrop 1\nBackdropColor 0 0 0\nZenithColor 0 40 80\nSkyColor 120 180 240\nGroundColor 50 40 "            \
      "30\nNadirColor 100 80 60\nFogType 0\nDitherIntensity 1\nAnimatedDither 0\n\nDataOverlayLabel\n")                \
    X(IDS_SCENE_VIEW,                                                                                                  \
      "ViewMode 0\nViewAimpoint 0.000000 0.000000 0.000000\nViewDirection 0.000000 -0.174533 "                         \
      "0.000000\nViewZoomFactor 3.200000\nLayoutGrid 8\nGridSize 5.000000\nShowMotionPath 1\nShowSafeAreas "           \
      "0\nShowBGImage \n0\nShowFogRadius 0\nShowRedraw 0\n")                                                           \
    X(IDS_SCENE_PARENT,                                                                                                \
      "AddNullObject Zelvar_parent\nShowObject 4 7\nObjectMotion (unnamed)\n  9\n  1\n  0 0 0 0 0 0 1 1 1\n  0 0 0 0 " \
      "0\nEndBehavior 1\nShadowOptions 7 \n\n")

#endif
