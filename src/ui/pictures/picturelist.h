#pragma once
// The table of interface pictures: name, file in the pictures folder, and the
// treatment applied once when the file is first loaded. Expanded with three
// macros by the store (pictures.h / pictures.cpp):
//   PLAIN(name, file)          the picture as loaded
//   WHITE(name, file)          pure white pixels made transparent
//   MASKED(name, file, mask)   alpha taken from the named mask picture
// Masks are listed before the pictures that use them only for readability;
// the order carries no meaning.

#define VARO_PICTURE_LIST(PLAIN, WHITE, MASKED)                            \
    /* toolbar icons and their masks */                                    \
    PLAIN(tbiconvaromask, "tbiconvaromask.pct")                            \
    PLAIN(tbiconslidemask, "tbiconslidemask.pct")                          \
    PLAIN(tbiconfitmask, "tbiconfitmask.pct")                              \
    PLAIN(tbiconzoommask, "tbiconzoommask.pct")                            \
    PLAIN(tbiconrotatemask, "tbiconrotatemask.pct")                        \
    PLAIN(tbiconfavemask, "tbiconfavemask.pct")                            \
    PLAIN(tbiconimgeffmask, "tbiconimgeffmask.pct")                        \
    PLAIN(tbiconsaveasmask, "tbiconsaveasmask.pct")                        \
    PLAIN(tbiconaddeffmask, "tbiconaddeffmask.pct")                        \
    PLAIN(tbicontogglemask, "tbicontogglemask.pct")                        \
    MASKED(tbiconvaro, "tbiconvaro.pct", tbiconvaromask)                   \
    MASKED(tbiconslide, "tbiconslide.pct", tbiconslidemask)                \
    MASKED(tbiconslideon, "tbiconslideon.pct", tbicontogglemask)           \
    MASKED(tbiconfit, "tbiconfit.pct", tbiconfitmask)                      \
    MASKED(tbiconfiton, "tbiconfiton.pct", tbicontogglemask)               \
    MASKED(tbiconzoom, "tbiconzoom.pct", tbiconzoommask)                   \
    MASKED(tbiconrotate, "tbiconrotate.pct", tbiconrotatemask)             \
    MASKED(tbiconfave, "tbiconfave.pct", tbiconfavemask)                   \
    MASKED(tbiconimgeff, "tbiconimgeff.pct", tbiconimgeffmask)             \
    MASKED(tbiconsaveas, "tbiconsaveas.pct", tbiconsaveasmask)             \
    MASKED(tbiconaddeff, "tbiconaddeff.pct", tbiconaddeffmask)             \
    /* picture-button faces */                                             \
    PLAIN(pbiadd, "pbiadd.pct")                                            \
    PLAIN(pbiaddon, "pbiaddon.pct")                                        \
    PLAIN(pbidelete, "pbidelete.pct")                                      \
    PLAIN(pbideleteon, "pbideleteon.pct")                                  \
    PLAIN(pbioptions, "pbioptions.pct")                                    \
    PLAIN(pbioptionson, "pbioptionson.pct")                                \
    PLAIN(pbigoback, "pbigoback.pct")                                      \
    PLAIN(pbigobackon, "pbigobackon.pct")                                  \
    PLAIN(pbinogoback, "pbinogoback.pct")                                  \
    PLAIN(pbifavnotes, "pbifavnotes.pct")                                  \
    PLAIN(pbifavnotestog, "pbifavnotestog.pct")                            \
    PLAIN(pbisearch, "pbisearch.pct")                                      \
    PLAIN(pbisearchon, "pbisearchon.pct")                                  \
    PLAIN(pbicancel, "pbicancel.pct")                                      \
    PLAIN(pbicancelon, "pbicancelon.pct")                                  \
    PLAIN(pbiavbegin, "pbiavbegin.pct")                                    \
    PLAIN(pbiavbeginon, "pbiavbeginon.pct")                                \
    PLAIN(pbiavrewind, "pbiavrewind.pct")                                  \
    PLAIN(pbiavrewindon, "pbiavrewindon.pct")                              \
    PLAIN(pbiavplay, "pbiavplay.pct")                                      \
    PLAIN(pbiavplayon, "pbiavplayon.pct")                                  \
    PLAIN(pbiavpause, "pbiavpause.pct")                                    \
    PLAIN(pbiavpauseon, "pbiavpauseon.pct")                                \
    PLAIN(pbiavskip, "pbiavskip.pct")                                      \
    PLAIN(pbiavskipon, "pbiavskipon.pct")                                  \
    PLAIN(pbiavend, "pbiavend.pct")                                        \
    PLAIN(pbiavendon, "pbiavendon.pct")                                    \
    PLAIN(pbiavoptions, "pbiavoptions.pct")                                \
    PLAIN(pbiavoptionson, "pbiavoptionson.pct")                            \
    /* thumbnail-size tabs */                                              \
    WHITE(thsmallbtn, "thsmallbtn.pct")                                    \
    PLAIN(thsmallbtnon, "thsmallbtnon.pct")                                \
    WHITE(thlargebtn, "thlargebtn.pct")                                    \
    PLAIN(thlargebtnon, "thlargebtnon.pct")                                \
    /* pill-tab pieces */                                                  \
    PLAIN(CapPressL, "CapPressL.pct")                                      \
    PLAIN(CapPressLMask, "CapPressLMask.pct")                              \
    PLAIN(MidPress, "MidPress.pct")                                        \
    PLAIN(MidPressMask, "MidPressMask.pct")                                \
    PLAIN(CapPressR, "CapPressR.pct")                                      \
    PLAIN(CapPressRMask, "CapPressRMask.pct")                              \
    PLAIN(CapRollL, "CapRollL.pct")                                        \
    PLAIN(CapRollLMask, "CapRollLMask.pct")                                \
    PLAIN(MidRoll, "MidRoll.pct")                                          \
    PLAIN(MidRollMask, "MidRollMask.pct")                                  \
    PLAIN(CapRollR, "CapRollR.pct")                                        \
    PLAIN(CapRollRMask, "CapRollRMask.pct")                                \
    /* picture-slider pieces */                                            \
    PLAIN(MacSliderBarMask, "MacSliderBarMask.pct")                        \
    MASKED(MacSliderBar, "MacSliderBar.pct", MacSliderBarMask)             \
    MASKED(MacSliderBarDisabled, "MacSliderBarDisabled.pct", MacSliderBarMask) \
    PLAIN(SliderSmallMask, "SliderSmallMask.pict")                         \
    MASKED(SliderTabSmall, "SliderTabSmall.pict", SliderSmallMask)         \
    MASKED(SliderTabSmallPressed, "SliderTabSmallPressed.pict", SliderSmallMask) \
    MASKED(SliderTabSmallDisabled, "SliderTabSmallDisabled.pict", SliderSmallMask) \
    /* list pictures */                                                    \
    WHITE(iconbadfile, "iconbadfile.pct")                                  \
    PLAIN(fcautioniconmask, "fcautioniconmask.pct")                        \
    MASKED(fcautionicon, "fcautionicon.pct", fcautioniconmask)             \
    PLAIN(favecatbox64, "favecatbox64.pct")                                \
    PLAIN(favecatbox64mask, "favecatbox64mask.pct")                        \
    /* window artwork */                                                   \
    PLAIN(varobanner, "varobanner.pct")                                    \
    PLAIN(qt, "qt.pict")                                                   \
    WHITE(speakerlow, "speakerlow.pct")                                    \
    WHITE(speakerhigh, "speakerhigh.pct")                                  \
    /* effect icons and their masks */                                     \
    PLAIN(levelsmask, "levels_mask.pct")                                   \
    PLAIN(smoothingmask, "smoothing_mask.pct")                             \
    PLAIN(sharpenmask, "sharpen_mask.pct")                                 \
    PLAIN(pixelatemask, "pixelate_mask.pct")                               \
    PLAIN(embossmask, "emboss_mask.pct")                                   \
    PLAIN(blurmask, "blur_mask.pct")                                       \
    PLAIN(edgedetectmask, "edgedetect_mask.pct")                           \
    PLAIN(twirlmask, "twirl_mask.pct")                                     \
    PLAIN(wavemask, "wave_mask.pct")                                       \
    PLAIN(grayscalemask, "grayscale_mask.pct")                             \
    PLAIN(invertmask, "invert_mask.pct")                                   \
    PLAIN(motionblurmask, "motionblur_mask.pct")                           \
    MASKED(levelsp, "levelsp.pct", levelsmask)                             \
    MASKED(smoothingp, "smoothingp.pct", smoothingmask)                    \
    MASKED(sharpenp, "sharpenp.pct", sharpenmask)                          \
    MASKED(pixelatep, "pixelatep.pct", pixelatemask)                       \
    MASKED(embossp, "embossp.pct", embossmask)                             \
    MASKED(blurp, "blurp.pct", blurmask)                                   \
    MASKED(edgedetectp, "edgedetectp.pct", edgedetectmask)                 \
    MASKED(twirlp, "twirlp.pct", twirlmask)                                \
    MASKED(wavep, "wavep.pct", wavemask)                                   \
    MASKED(grayscalep, "grayscalep.pct", grayscalemask)                    \
    MASKED(invertp, "invertp.pct", invertmask)                             \
    MASKED(motionblurp, "motionblurp.pct", motionblurmask)
