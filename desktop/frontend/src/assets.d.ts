// Images are bundled as files; importing one gives its address.
declare module "*.png" {
  const url: string;
  export default url;
}

// Stylesheets are bundled into the page's one stylesheet.
declare module "*.css";
