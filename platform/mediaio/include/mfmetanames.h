// The names of the metadata slots, in slot order: text slots 0 to 98, then the numeric
// ones. The file-information message and the preview engine both name slots by it.
#pragma once

// Supplies the slot names as one comma-separated run of string literals, meant to be expanded
// inside an array initializer, with the number of entries beside it. A name's place in the list is
// its slot number, so inserting, removing or reordering an entry renumbers every slot after it.
// The count is a separate literal and must change with the list: in a pointer array of this size,
// a missing name leaves a null at the end, and an extra one does not compile. The numbers inside
// the filler names count from 1, so NotUsed_99 is slot 98, the last text slot, TimeCode is slot 99
// and NumericNotUsed_49 is slot 147.
#define MF_METADATA_NAMES 148u

// clang-format off
#define MF_METADATA_NAME_LIST \
    "FileName", "NativeLocator", "UniversalLocator", "TCP-IPAddress", "SourceLocator", "ChannelIdentifier", \
    "ChannelName", "ChannelDescription", "Title", "Subject", "Category", "Keywords", "Ratings", "Comments", \
    "DoNotUse", "Owner", "Editor", "Supplier", "Source", "Project", "Status", "Author", "RevisionNumber", \
    "Produced", "Album", "Artist", "Composer", "Copyright", "CreationData", "Description", "Director", \
    "Disclaimer", "EncodedBy", "FullName", "Genre", "HostComputer", "Information", "Make", "Model", \
    "OriginalArtist", "OriginalFormat", "Performers", "Producer", "Product", "Software", \
    "SpecialPlaybackRequirements", "Track", "Warning", "URL", "EditData1", "EditData2", "EditData3", "EditData4", \
    "EditData5", "EditData6", "EditData7", "EditData8", "EditData9", "VersionString", "Manufacturer", "Language", \
    "Format", "InputDevice", "DeviceModelNum", "DeviceSerialNum", "Reel", "Shot", "Take", "SlateInfo", \
    "FrameAttribute", "Episode", "Scene", "DailyRoll", "CamRoll", "SoundRoll", "LabRoll", "KeyNumberPrefix", \
    "InkNumberPrefix", "PictureIcon", "ProxyFile", "CustomMetadataBlockPointer", "ImageInfo", "UMID", "XML", \
    "XML_XMP", "XML_MediaInfo", "NotUsed_87", "NotUsed_88", "NotUsed_89", "NotUsed_90", "NotUsed_91", \
    "NotUsed_92", "NotUsed_93", "NotUsed_94", "NotUsed_95", "NotUsed_96", "NotUsed_97", "NotUsed_98", \
    "NotUsed_99", "TimeCode", "UserBits", "VITCTimeCode", "VITCUserBits", "VITCExtraData", "PosterFrame", \
    "A-Frame", "AspectRatio", "OriginalRate", "OriginalScale", "TotalConversions", "VersionNumber", "FileSize", \
    "FileDate", "FileTime", "SequenceNumber", "TotalStreams", "TotalLength", "FilmManufacturerCode", \
    "FilmTypeCode", "WhitePoint", "BlackPoint", "BlackGain", "BreakPoint", "Gamma1000", "TagNumber", "Flags", \
    "TimeCodeType", "LTCTimeCodeType", "VITCTimeCodeType", "ProdDate", "UniqueID", "CustomMetadataBlockType", \
    "CustomMetadataBlockSize", "NorthSouthEastWest", "Latitude", "Longitude", "Exposure", "RedGain", \
    "BlueGain", "WhiteBalance", "Matrix", "ISO", "GreenGain", "FileSizeHi", "NumericNotUsed_46", \
    "NumericNotUsed_47", "NumericNotUsed_48", "NumericNotUsed_49"
// clang-format on
