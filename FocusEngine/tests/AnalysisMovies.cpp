/*
 * Builds the test movies from ffmpeg filter expressions, so that the time and place of each change
 * follow from the formulas. Both movies go through one helper that adds the lossless encoder
 * settings, and a function-local static keeps each path for the rest of the program.
 */
#include "AnalysisMovies.h"

#include "MediaIOTesting/MediaFixtures.h"

namespace clipmoor::testing {

std::filesystem::path lavfiMovie(const std::string& name, const std::string& graph,
                                 const std::vector<std::string>& extra) {
    // For x264, a quantizer of 0 means lossless, so unchanged areas stay identical from frame to
    // frame.
    std::vector<std::string> arguments{"-f",      "lavfi",     "-i",  graph, "-c:v",     "libx264",
                                       "-preset", "ultrafast", "-qp", "0",   "-pix_fmt", "yuv420p"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return madeOnce(name, arguments);
}

const std::filesystem::path& phoneRecording() {
    // The limit 5.49 makes 5.4 s the last frame with keys, since between() includes its upper end.
    static const std::filesystem::path path =
        lavfiMovie("phone.mov",
                   "color=c=gray:s=360x780:r=10:d=7,format=gray,"
                   "geq=lum='if(between(T\\,4\\,5.49)*gte(Y\\,0.6*H)\\,if(lt(mod(X\\,36)\\,18)\\,40\\,220)\\,"
                   "128+100*sin((Y+9*gte(T\\,3))*(Y+9*gte(T\\,3))/3000))',"
                   "drawbox=x=60:y=120:w=120:h=90:color=white:t=fill:enable='gte(t,1.5)'");
    return path;
}

const std::filesystem::path& crossFade() {
    static const std::filesystem::path path =
        lavfiMovie("crossfade.mp4",
                   "color=c=gray:s=320x180:r=10:d=3,format=gray,"
                   "geq=lum='(1-clip((T-1)/0.5\\,0\\,1))*(128+100*sin(X/7))+clip((T-1)/"
                   "0.5\\,0\\,1)*(128+100*sin(Y/5))'");
    return path;
}

}  // namespace clipmoor::testing
