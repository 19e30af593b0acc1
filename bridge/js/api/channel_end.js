; // ends `const Channel =` of bundle_head.js, whose value is bridge/js/channel.js before this part
